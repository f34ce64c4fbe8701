/*
 * Produces captured sound one period at a time and lends it to the client for the length of one
 * callback. willStart() builds a source from the device's configuration; runBlock() plays it in
 * stereo, spreads it over the client's channels and hands the result to deliver(), while
 * runStreamBlock() hands over the server's frames directly. deliver() publishes a pointer and a
 * frame count in members, and render(), called by the client from inside the callback, copies from
 * them. Those members have no lock, so render() belongs on the thread that runs the callback.
 */
#include "InputUnit.h"

#include <algorithm>
#include <cstring>

#include "AudioSystem.h"
#include "HardwareDevice.h"
#include "SimulatedPlayer.h"
#include "log/Logger.h"

namespace pelorin::sim {

InputUnit::InputUnit(AudioSystem& system)
    : HalUnit(system, scope::kInput, StreamFormat::interleavedFloat(48000.0, 1), "input unit") {}

// Stopping here, not in the base destructor, ends the activity while this class's overrides and
// buffers still exist.
InputUnit::~InputUnit() { stop(); }

Status InputUnit::setEnableIO(FourCC scope, std::uint32_t element, bool enabled) {
  const bool input = scope == scope::kInput && element == kInputElement;
  const bool output = scope == scope::kOutput && element == kOutputElement;
  if (!input && !output) return kInvalidElement;
  const auto guard = lock();
  if (initializedLocked()) return kCannotDoInCurrentContext;
  (input ? inputEnabled_ : outputEnabled_) = enabled;
  return status::kOk;
}

Status InputUnit::setStreamFormat(FourCC scope, std::uint32_t element, const StreamFormat& format) {
  if (scope != scope::kOutput || element != kInputElement) return status::kInvalidProperty;
  return storeFormat(format);
}

Status InputUnit::setInputCallback(FourCC scope, std::uint32_t element, InputCallback callback) {
  if (scope != scope::kGlobal || element != 0) return status::kInvalidProperty;
  return storeCallback(callback);
}

Status InputUnit::checkConfiguration() const {
  // An input-only device has nothing to play to: output must be off.
  return inputEnabled_ && !outputEnabled_ ? status::kOk : status::kNoConnection;
}

// runBlock() indexes both buffers without a bounds check, so a period may not exceed maxFrames.
// For 512 frames in mono, stereo_ holds 1024 floats and captured_ 512.
void InputUnit::allocate(std::uint32_t maxFrames, const StreamFormat& format) {
  stereo_.assign(std::size_t{maxFrames} * 2, 0.0f);
  captured_.assign(std::size_t{maxFrames} * format.channelsPerFrame, 0.0f);
}

void InputUnit::willStart() {
  const HardwareDeviceConfig::Source source = device().source();
  // Dropping the old source first makes a restart begin afresh and leaves null, which runBlock()
  // plays as silence, when the file cannot be opened.
  source_.reset();
  switch (source.kind) {
    case HardwareDeviceConfig::Source::Kind::Tone:
      source_ = SimulatedPlayer::tone(source.frequency, source.amplitude);
      break;
    case HardwareDeviceConfig::Source::Kind::WavFile:
      if (auto file = SimulatedPlayer::wavFile(source.path))
        source_ = std::move(*file);
      else
        log::Logger("InputUnit").error("Input source of %s plays silence: %s", device().name().c_str(),
                                       file.error().c_str());
      break;
    case HardwareDeviceConfig::Source::Kind::Silence:
      break;
  }
}

void InputUnit::runBlock(HostTime now, std::uint32_t frames) noexcept {
  const StreamFormat& f = format();
  if (source_)
    source_->renderOutput(stereo_.data(), IOCycle{sampleTime(), now, f.sampleRate, frames});
  else
    std::fill_n(stereo_.begin(), std::size_t{frames} * 2, 0.0f);
  const std::uint32_t channels = f.channelsPerFrame;
  // Mono takes the first stereo channel alone; channels past the second repeat the second. With 4
  // channels, frame 3 fills captured_[12] from stereo_[6] and captured_[13] to [15] from
  // stereo_[7].
  for (std::size_t i = 0; i < frames; ++i)
    for (std::uint32_t c = 0; c < channels; ++c) captured_[i * channels + c] = stereo_[i * 2 + std::min(c, 1u)];
  deliver(captured_.data(), frames, now);
}

void InputUnit::runStreamBlock(float* interleaved, std::uint32_t frames, HostTime now) noexcept {
  deliver(interleaved, frames, now);
}

void InputUnit::deliver(const float* captured, std::uint32_t frames, HostTime now) noexcept {
  if (!callback().proc) return;
  std::uint32_t flags = 0;
  const AudioTimeStamp stamp{sampleTime(), now, 1.0};
  delivering_ = captured;
  cycleFrames_ = frames;
  inCycle_ = true;
  callback().proc(callback().refCon, &flags, &stamp, kInputElement, frames, nullptr);
  inCycle_ = false;
  delivering_ = nullptr;
}

Status InputUnit::render(std::uint32_t*, const AudioTimeStamp*, std::uint32_t bus, std::uint32_t frames,
                         AudioBufferList* data) noexcept {
  if (bus != kInputElement) return kInvalidElement;
  if (!inCycle_) return kCannotDoInCurrentContext;
  // Fewer frames than the period are allowed and come from its start. No read position is kept, so
  // a second call in the same callback gets the same frames again.
  if (frames > cycleFrames_) return kTooManyFramesToProcess;
  const StreamFormat& f = format();
  const std::size_t bytes = std::size_t{frames} * f.bytesPerFrame;
  if (!data || data->numberBuffers == 0 || !data->buffers[0].data || data->buffers[0].dataByteSize < bytes)
    return status::kParamError;
  // Asked on every call, so a change of authorisation takes effect while the unit is running.
  if (system().captureAuthorization().status() != CaptureAuthorization::AuthorizationStatus::authorized)
    return kUnauthorized;
  std::memcpy(data->buffers[0].data, delivering_, bytes);
  // The byte size is the capacity on entry and the filled length on return: 256 stereo frames
  // leave 2048. A client reusing the list must restore it before asking for more frames.
  data->buffers[0].dataByteSize = static_cast<std::uint32_t>(bytes);
  data->buffers[0].numberChannels = f.channelsPerFrame;
  return status::kOk;
}

}  // namespace pelorin::sim
