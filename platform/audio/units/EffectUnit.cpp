/*
 * Checks and stores a unit's configuration, then takes each render through validation, input and
 * output. The setters refuse changes while initialized_ is true, and render() refuses to run while
 * it is false. Changing a format or the slice size therefore takes uninitialize(), the setter,
 * then initialize(), which sizes inputStorage_ anew.
 */
#include "EffectUnit.h"

#include <algorithm>
#include <cstring>

namespace pelorin::units {

Status EffectUnit::setStreamFormat(Scope scope, std::uint32_t element, const StreamFormat& format) {
  if (element != 0 || scope == Scope::global) return Status::invalidParameter;
  if (initialized_) return Status::invalidProperty;
  if (!format.isPlanarFloat()) return Status::formatNotSupported;
  if (scope == Scope::input) {
    inputFormat_ = format;
    return Status::ok;
  }
  const double before = outputFormat_.sampleRate;
  outputFormat_ = format;
  // Called after the new format is stored, so an override that reads outputFormat() sees the new
  // rate.
  if (format.sampleRate != before) sampleRateChanged(before, format.sampleRate);
  return Status::ok;
}

Status EffectUnit::setMaximumFramesPerSlice(std::uint32_t frames) {
  if (initialized_) return Status::invalidProperty;
  if (frames == 0) return Status::invalidProperty;
  maxFrames_ = frames;
  return Status::ok;
}

Status EffectUnit::setInputCallback(RenderCallback callback, void* context) {
  if (initialized_) return Status::invalidProperty;
  inputCallback_ = callback;
  inputContext_ = context;
  return Status::ok;
}

Status EffectUnit::initialize() {
  if (initialized_) return Status::ok;
  // Input and output are set separately and may differ until now; render() relies on one channel
  // count and one rate for both.
  if (inputFormat_.channelsPerFrame != outputFormat_.channelsPerFrame ||
      inputFormat_.sampleRate != outputFormat_.sampleRate)
    return Status::formatNotSupported;
  inputStorage_.assign(static_cast<std::size_t>(channels()) * maxFrames_, 0.0f);
  const Status status = allocate();
  if (status != Status::ok) {
    // After a failed allocate() the unit stays uninitialised, so its settings can be changed and
    // initialize() called again.
    inputStorage_ = {};
    return status;
  }
  initialized_ = true;
  return Status::ok;
}

void EffectUnit::uninitialize() {
  if (!initialized_) return;
  deallocate();
  inputStorage_ = {};
  initialized_ = false;
}

Status EffectUnit::pullInput(RenderFlags* flags, const AudioTimeStamp& time, std::uint32_t frames) noexcept {
  if (!inputCallback_) return Status::noConnection;
  AudioBufferList list;
  list.count = channels();
  for (std::uint32_t c = 0; c < list.count; ++c) {
    // Channels lie maxFrames_ apart however short the slice: at the default 1156, channel 1 starts
    // at float 1156 even for 256 frames.
    float* channel = inputStorage_.data() + static_cast<std::size_t>(c) * maxFrames_;
    // Frames the callback does not provide read as silence, not as an older block.
    std::memset(channel, 0, frames * sizeof(float));
    list.buffers[c] = {1, frames * 4u, channel};
  }
  // render() reads inputStorage_ itself, so the callback has to write through the pointers it is
  // given; pointing the list at other memory has no effect.
  return inputCallback_(inputContext_, flags, &time, 0, frames, &list);
}

Status EffectUnit::render(RenderFlags* flags, const AudioTimeStamp& time, std::uint32_t bus, std::uint32_t frames,
                          AudioBufferList& data) noexcept {
  if (!initialized_) return Status::uninitialized;
  if (bus != 0) return Status::invalidParameter;
  // Also keeps pullInput() within each channel's part of inputStorage_.
  if (frames > maxFrames_) return Status::tooManyFrames;
  const std::uint32_t n = channels();
  if (data.count < n) return Status::bufferListInvalid;
  for (std::uint32_t c = 0; c < n; ++c)
    if (!data.buffers[c].data || data.buffers[c].byteSize < frames * 4u) return Status::bufferListInvalid;

  if (const Status status = pullInput(flags, time, frames); status != Status::ok) return status;

  const float* input[AudioBufferList::kCapacity] = {};
  float* output[AudioBufferList::kCapacity] = {};
  for (std::uint32_t c = 0; c < n; ++c) {
    input[c] = inputStorage_.data() + static_cast<std::size_t>(c) * maxFrames_;
    output[c] = static_cast<float*>(data.buffers[c].data);
  }
  // Input has been pulled by now, so the source keeps advancing during bypass, while process() is
  // not called and the unit's own state stands still.
  if (bypass()) {
    for (std::uint32_t c = 0; c < n; ++c) std::copy_n(input[c], frames, output[c]);
    return Status::ok;
  }
  return process(input, output, frames, time);
}

}  // namespace pelorin::units
