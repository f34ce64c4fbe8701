/*
 * Runs the capture unit's input callback: each block goes from the unit through the scratch buffer
 * and the tap into the microphone ring. onInput() drives the sequence and leaves rate conversion
 * and publishing to write(), while renderFailed() accounts for blocks that never arrived.
 * prepare() has to come first, since a block is dropped without a unit, render call and scratch
 * buffer. Written and failed blocks advance the same block counter, which paces both the peak
 * meter and the failure log.
 */
#include "MicInputRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace pelorin::audio {

MicInputRenderer::MicInputRenderer(const RealtimeMirrors& mirrors, std::atomic<float>& micPeak)
    : mirrors_(mirrors), micPeak_(micPeak) {}

MicInputRenderer::~MicInputRenderer() = default;

void MicInputRenderer::prepare(RenderInput render, void* unit, double captureSampleRate, std::uint32_t maxFrames) {
  render_ = render;
  unit_ = unit;
  captureRate_ = captureSampleRate;
  // Phase 0 starts on the first sample of the next block, so the zeroed last sample is not read
  // before a block has stored its own.
  resamplePhase_ = 0;
  lastSample_ = 0;
  renderFailCount_.store(0, std::memory_order_relaxed);
  const std::uint32_t frames = std::max(kScratchFrames, maxFrames);
  // A buffer that is already large enough is kept, so scratchFrames_ can exceed what this call
  // asked for.
  if (!scratch_ || scratchFrames_ < frames) {
    scratch_ = std::make_unique<float[]>(frames);  // value-initialised: zeros
    scratchFrames_ = frames;
  }
}

void MicInputRenderer::release() {
  render_ = nullptr;
  unit_ = nullptr;
  scratch_.reset();
  scratchFrames_ = 0;
}

sim::Status MicInputRenderer::captureMicInput(void* refCon, std::uint32_t* actionFlags,
                                              const sim::AudioTimeStamp* timeStamp, std::uint32_t bus,
                                              std::uint32_t frames, sim::AudioBufferList*) {
  static_cast<MicInputRenderer*>(refCon)->onInput(actionFlags, timeStamp, bus, frames);
  // The render status is not passed on to the unit; failures show only in the counter and the log.
  return sim::status::kOk;
}

void MicInputRenderer::renderFailed(sim::Status status) noexcept {
  renderFailCount_.fetch_add(1, std::memory_order_relaxed);
  const std::int64_t count = inputCbCount_.load(std::memory_order_relaxed);
  // The block counter paces the log: during an unbroken run of failures one message appears per
  // 200 blocks, not one per callback.
  if (count % kFailureLogInterval == 0)
    log_.realtimeError("Mic capture: AudioUnitRender failed: %d (mic permission denied or device unavailable?)",
                       static_cast<int>(status));
  inputCbCount_.store(count + 1, std::memory_order_relaxed);
}

void MicInputRenderer::onInput(std::uint32_t* actionFlags, const sim::AudioTimeStamp* timeStamp, std::uint32_t bus,
                               std::uint32_t frames) noexcept {
  if (!unit_ || !render_ || !scratch_) return;
  // A block larger than the scratch buffer is refused, never written past it.
  if (frames > scratchFrames_) {
    renderFailed(kTooManyFramesToProcess);
    return;
  }
  list_.numberBuffers = 1;
  // One mono buffer over the scratch memory: 512 frames make 2048 bytes. It is filled in again for
  // each block because the render call gets a mutable list.
  list_.buffers[0] = {1, frames * static_cast<std::uint32_t>(sizeof(float)), scratch_.get()};
  const sim::Status status = render_(unit_, actionFlags, timeStamp, bus, frames, &list_);
  if (status != sim::status::kOk) {
    renderFailed(status);
    return;
  }
  // A rendered block clears the count, so it measures failures in a row.
  renderFailCount_.store(0, std::memory_order_relaxed);
  // The tap comes before the ring checks, so it also receives blocks that are not written
  // anywhere.
  if (tap_) tap_(tapContext_, scratch_.get(), frames);

  ring::PelorinSharedMic* ring = ring_.load(std::memory_order_acquire);
  if (!ring || ring::atomicField(ring->ready).load(std::memory_order_acquire) == 0) return;
  const double volume = mirrors_.audioMicVolume.load(std::memory_order_relaxed);
  // std::clamp passes NaN through, so NaN is turned into silence separately.
  const float gain = std::isnan(volume) ? 0.0f : static_cast<float>(std::clamp(volume, 0.0, 1.0));
  if (!write(*ring, scratch_.get(), frames, gain)) return;

  const std::int64_t count = inputCbCount_.load(std::memory_order_relaxed);
  if (count % kPeakInterval == 0) {
    float peak = 0.0f;
    for (std::uint32_t i = 0; i < frames; ++i) peak = std::max(peak, std::fabs(scratch_[i] * gain));
    // Smoothed towards the new peak: a stored 0.5 and a block peak of 1.0 give 0.65. The peak is
    // taken after the gain, so the meter follows the volume.
    micPeak_.store(micPeak_.load(std::memory_order_relaxed) * 0.7f + peak * 0.3f, std::memory_order_relaxed);
  }
  inputCbCount_.store(count + 1, std::memory_order_relaxed);
}

bool MicInputRenderer::write(ring::PelorinSharedMic& ring, const float* samples, std::uint32_t frames,
                             float gain) noexcept {
  // The header is outside input: read it once, then index only with the
  // values checked against the file size. Positions are unsigned, so a
  // damaged write head cannot index before the ring.
  const std::uint64_t capacity = ring::atomicField(ring.capacity).load(std::memory_order_relaxed);
  const std::uint64_t channels = ring::atomicField(ring.channelCount).load(std::memory_order_relaxed);
  constexpr std::uint64_t header = offsetof(ring::PelorinSharedMic, samples);
  // A zero capacity would also make the modulo below divide by zero.
  if (capacity == 0 || channels == 0 || header + capacity * channels * sizeof(float) > ring::kFileSize) return false;
  auto w = static_cast<std::uint64_t>(ring::atomicField(ring.writeHead).load(std::memory_order_relaxed));
  auto put = [&](float sample) {
    // The head counts frames and does not wrap; only the slot does. With capacity 4800 and two
    // channels, frame 4801 lands in slot 1, at samples + 2.
    float* slot = ring.samples + (w % capacity) * channels;
    for (std::uint64_t c = 0; c < channels; ++c) slot[c] = sample;
    ++w;
  };

  const double capture = captureRate_;
  const double targetRate = targetRate_.load(std::memory_order_relaxed);
  // Zero, a negative rate and NaN all fail this comparison and fall back to the default.
  const double target = targetRate > 0 ? targetRate : kDefaultSampleRate;
  if (std::fabs(capture - target) < kRateTolerance) {
    for (std::uint32_t j = 0; j < frames; ++j) put(samples[j] * gain);
  } else if (frames > 0) {
    // Position -1 is the previous block's last sample, so the interval
    // between two blocks is interpolated like any other.
    const double step = capture / target;
    double p = resamplePhase_;
    const auto last = static_cast<double>(frames - 1);
    // Stopping before the last sample keeps index + 1 inside the block. With step 0.5 and 4
    // frames, a start at 0 writes six frames and ends at 3.
    while (p < last) {
      const double i = std::floor(p);
      const auto index = static_cast<std::int64_t>(i);
      const float a = index < 0 ? lastSample_ : samples[index];
      const float b = samples[index + 1];
      put((a + (b - a) * static_cast<float>(p - i)) * gain);
      p += step;
    }
    // Rebased to the next block's start: 3 - 4 = -1, the sample saved below. The phase cannot fall
    // below -1, so one saved sample is enough.
    resamplePhase_ = p - static_cast<double>(frames);
    lastSample_ = samples[frames - 1];
  }
  // Stored last with release order, so a reader that acquires the new head also sees the samples
  // before it.
  ring::atomicField(ring.writeHead).store(static_cast<std::int64_t>(w), std::memory_order_release);
  return true;
}

}  // namespace pelorin::audio
