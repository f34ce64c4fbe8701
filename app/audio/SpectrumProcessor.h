#pragma once
// The spectrum analyser's render-thread half: cuts the left channel into
// non-overlapping blocks of fftSize samples, turns each block into fftSize/2
// smoothed levels in dB and hands every finished spectrum whole to the main
// thread through a triple buffer (no locks, no waiting on either side).
//
// Levels stay within -160 ... +60 dB; a block holding a non-finite sample is
// skipped so that one bad sample cannot poison the display.
#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

#include "PackedRealFft.h"

namespace pelorin::audio {

class SpectrumProcessor {
 public:
  static constexpr float kFloorDb = -160.0f;
  static constexpr float kCeilingDb = 60.0f;
  static constexpr float kSmoothingFactor = 0.15f;
  static constexpr float kWindowScale = 0.8165f;

  explicit SpectrumProcessor(std::size_t fftSize = 4096);

  std::size_t fftSize() const { return fftSize_; }
  std::size_t binCount() const { return fftSize_ / 2; }

  // Render thread.
  void process(const float* samples, std::size_t count) noexcept;

  // Main thread: the latest finished spectrum (binCount values; -160 until
  // the first analysis). True when it is newer than the previous call's.
  bool takeLatest(std::vector<float>& out);

  // Analyses completed so far; any thread.
  std::uint64_t analysisCount() const { return analyses_.load(std::memory_order_relaxed); }

 private:
  void analyse() noexcept;
  void publish() noexcept;

  std::size_t fftSize_;
  PackedRealFft fft_;
  std::vector<float> window_;
  std::vector<float> inputRing_;
  std::size_t inputRingPos_ = 0;
  std::vector<float> windowed_, realBuffer_, imagBuffer_;
  std::vector<float> accumulation_;  // render thread

  // Triple buffer: the render thread writes slot back_, the main thread reads
  // slot front_, and middle_ holds the third slot plus a "fresh" bit.
  static constexpr unsigned kFresh = 4;
  std::array<std::vector<float>, 3> slots_;
  unsigned back_ = 0;  // render thread
  std::atomic<unsigned> middle_{1};
  unsigned front_ = 2;  // main thread
  std::atomic<std::uint64_t> analyses_{0};
};

}  // namespace pelorin::audio
