/*
 * Pulls sound from the client's callback one period at a time and passes it on. Both block paths
 * go through render(): runBlock() renders into the unit's own buffer, applies the gain and writes
 * to the sink, whereas runStreamBlock() renders straight into the buffer it is given. A plug-in
 * device takes another route, through an IOClient built from the callback and the format.
 */
#include "OutputUnit.h"

#include <cstring>

#include "AudioSystem.h"
#include "HardwareDevice.h"
#include "PluginDeviceFeed.h"
#include "PropertyAccess.h"

namespace pelorin::sim {

OutputUnit::OutputUnit(AudioSystem& system)
    : HalUnit(system, scope::kOutput, StreamFormat::interleavedFloat(48000.0, 2), "output unit") {}

// The activity has to end before buffer_ and list_ are destroyed.
OutputUnit::~OutputUnit() { stop(); }

Status OutputUnit::setStreamFormat(FourCC scope, std::uint32_t element, const StreamFormat& format) {
  if (scope != scope::kInput || element != 0) return status::kInvalidProperty;
  return storeFormat(format);
}

Status OutputUnit::setRenderCallback(FourCC scope, std::uint32_t element, RenderCallback callback) {
  if (scope != scope::kInput || element != 0) return status::kInvalidProperty;
  return storeCallback(callback);
}

Status OutputUnit::getBufferFrameSize(FourCC scope, std::uint32_t element, std::uint32_t& frames) const {
  if (scope != scope::kGlobal || element != 0) return status::kInvalidProperty;
  const auto guard = lock();
  // A hardware device answers directly; a plug-in device is asked through its property. On failure
  // `frames` keeps its old value.
  if (const auto device = resolveDevice()) {
    frames = device->bufferFrameSize();
    return status::kOk;
  }
  if (!resolvePluginDevice()) return status::kNoConnection;
  const auto size =
      getProperty<std::uint32_t>(system(), targetId(), {selector::kBufferFrameSize, scope::kGlobal, kMainElement});
  if (!size) return status::kNoConnection;
  frames = *size;
  return status::kOk;
}

std::shared_ptr<IOClient> OutputUnit::makePluginClient() {
  return std::make_shared<PluginDeviceFeed>(callback().proc, callback().refCon, format());
}

void OutputUnit::allocate(std::uint32_t maxFrames, const StreamFormat& format) {
  buffer_.assign(std::size_t{maxFrames} * format.channelsPerFrame, 0.0f);
}

// The render callback fills `interleaved` (silence without one).
void OutputUnit::render(float* interleaved, std::uint32_t frames, HostTime now) noexcept {
  const StreamFormat& f = format();
  list_.numberBuffers = 1;
  // Interleaved sound travels as one buffer holding all channels: 512 stereo frames make 4096
  // bytes.
  list_.buffers[0] = {f.channelsPerFrame, frames * f.bytesPerFrame, interleaved};
  if (callback().proc) {
    std::uint32_t flags = 0;
    const AudioTimeStamp stamp{sampleTime(), now, 1.0};
    callback().proc(callback().refCon, &flags, &stamp, 0, frames, &list_);
  } else {
    std::memset(interleaved, 0, std::size_t{frames} * f.bytesPerFrame);
  }
}

// On a server the server applies the device's volume and mute itself.
void OutputUnit::runStreamBlock(float* interleaved, std::uint32_t frames, HostTime now) noexcept {
  render(interleaved, frames, now);
}

void OutputUnit::runBlock(HostTime now, std::uint32_t frames) noexcept {
  const StreamFormat& f = format();
  const std::uint32_t channels = f.channelsPerFrame;
  render(buffer_.data(), frames, now);
  // The hardware's own volume and mute act on what the speakers play.
  const float gain = device().outputGain();
  // The gain is read once per block, so a change is heard from the next block on. A muted device
  // still writes its zeros, which keeps the sink's frame count running.
  if (gain != 1.0f)
    for (std::size_t i = 0; i < static_cast<std::size_t>(frames) * channels; ++i) buffer_[i] *= gain;
  if (const auto& sink = device().sink()) sink->write(buffer_.data(), frames, channels, f.sampleRate);
}

}  // namespace pelorin::sim
