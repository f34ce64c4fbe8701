/*
 * Collects samples until a block is full, then windows it, transforms it, converts the bin powers
 * to dB, smooths them and publishes the result. All working buffers are sized in the constructor,
 * so the render thread does not allocate here. The block position and the smoothed levels carry
 * over from one process() call to the next.
 */
#include "SpectrumProcessor.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace pelorin::audio {

SpectrumProcessor::SpectrumProcessor(std::size_t fftSize)
    : fftSize_(fftSize),
      fft_(fftSize),
      window_(fftSize),
      inputRing_(fftSize, 0.0f),
      windowed_(fftSize, 0.0f),
      realBuffer_(fftSize / 2, 0.0f),
      imagBuffer_(fftSize / 2, 0.0f),
      accumulation_(fftSize / 2, kFloorDb) {
  // A raised cosine: zero at n = 0 and 2 x 0.8165 = 1.633 at the middle. The mean square of 1 -
  // cos is 1.5, and 0.8165 squared times 1.5 is about 1, so windowing keeps the average power of a
  // steady signal.
  for (std::size_t n = 0; n < fftSize; ++n)
    window_[n] = static_cast<float>(kWindowScale * (1.0 - std::cos(2.0 * std::numbers::pi * double(n) / double(fftSize))));
  for (auto& slot : slots_) slot.assign(fftSize / 2, kFloorDb);
}

void SpectrumProcessor::process(const float* samples, std::size_t count) noexcept {
  if (fftSize_ == 0) return;  // nothing to analyse, and no room to keep a sample
  while (count > 0) {
    // Stops at the block's end, so a call may fill part of a block or several. With size 4096 and
    // position 4000, a call of 512 copies 96, analyses, then stores 416 from position 0.
    const std::size_t n = std::min(count, fftSize_ - inputRingPos_);
    std::copy_n(samples, n, inputRing_.begin() + static_cast<std::ptrdiff_t>(inputRingPos_));
    samples += n;
    count -= n;
    inputRingPos_ += n;
    if (inputRingPos_ == fftSize_) {
      inputRingPos_ = 0;
      analyse();
    }
  }
}

void SpectrumProcessor::analyse() noexcept {
  for (std::size_t n = 0; n < fftSize_; ++n) {
    // Leaving here keeps the smoothed levels, the published spectrum and the count as they were; a
    // half-written windowed_ is overwritten by the next block.
    if (!std::isfinite(inputRing_[n])) return;
    windowed_[n] = inputRing_[n] * window_[n];
  }
  fft_.forward(windowed_.data(), realBuffer_.data(), imagBuffer_.data());
  const float n = static_cast<float>(fftSize_);
  const float scale = 8.0f / (n * n);
  for (std::size_t k = 0; k < binCount(); ++k) {
    const float p = (realBuffer_[k] * realBuffer_[k] + imagBuffer_[k] * imagBuffer_[k]) * scale;
    // "!(p > 0)" also catches a NaN from an overflowing transform.
    const float level = !(p > 0.0f) ? kFloorDb : std::clamp(10.0f * std::log10(p), kFloorDb, kCeilingDb);
    // Moves 15% of the way to the new level: from -160 dB, a level of 0 gives -136, then -115.6.
    accumulation_[k] = accumulation_[k] * (1.0f - kSmoothingFactor) + level * kSmoothingFactor;
  }
  publish();
  analyses_.fetch_add(1, std::memory_order_relaxed);
}

void SpectrumProcessor::publish() noexcept {
  std::copy(accumulation_.begin(), accumulation_.end(), slots_[back_].begin());
  // Swaps the filled slot for the one in the middle, so the writer never holds the reader's slot.
  // At first 0 goes in marked fresh (4) and 1 comes back. The release half makes the copied levels
  // visible to the reader's acquire.
  back_ = middle_.exchange(back_ | kFresh, std::memory_order_acq_rel) & ~kFresh;
}

bool SpectrumProcessor::takeLatest(std::vector<float>& out) {
  const bool fresh = (middle_.load(std::memory_order_relaxed) & kFresh) != 0;
  // Exchanges only for a fresh slot; otherwise the reader would trade its current spectrum for an
  // older one.
  if (fresh) front_ = middle_.exchange(front_, std::memory_order_acq_rel) & ~kFresh;
  out = slots_[front_];
  return fresh;
}

}  // namespace pelorin::audio
