#pragma once
// The live stem separator's buffers as the render thread uses them: the two
// input rings the render callback fills with every block, the shared input
// counters, and the ring of separated stems it mixes back with the cached
// per-stem gains. The inference side (a later addition) reads the input rings
// and writes the stem ring through writeStems().
//
// Threads: the render thread calls the input appends and readStems(); one
// inference thread calls writeStems(); gains are set from the main thread.
// No locks; the write positions publish with release order.
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "log/Logger.h"

namespace pelorin::audio {

class LiveStemBuffers {
 public:
  static constexpr std::uint32_t kStemCount = 4;  // drums, bass, other, vocals
  static constexpr std::uint32_t kInputRingFrames = 336000;
  static constexpr std::uint32_t kStemRingFrames = 1440000;

  LiveStemBuffers();

  // The input rings: the render thread stores frame i of a block at
  // (inputWritePos + i) mod kInputRingFrames, then adds the block's length
  // to both counters.
  float* inputAccL() { return inputAccL_.get(); }
  float* inputAccR() { return inputAccR_.get(); }
  const float* inputAccL() const { return inputAccL_.get(); }
  const float* inputAccR() const { return inputAccR_.get(); }
  std::atomic<std::int64_t> inputWritePos{0};
  std::atomic<std::int64_t> inputSampleCount{0};

  // Render thread: appends one planar block to the input rings.
  void appendInput(const float* left, const float* right, std::uint32_t frames) noexcept;

  // Render thread. With at least `frames` separated frames waiting, replaces
  // left and right with the gain-weighted sum of the stems and returns true;
  // otherwise leaves both untouched and returns false (counting an underrun
  // once stems have been delivered before).
  bool readStems(float* left, float* right, std::uint32_t frames) noexcept;

  bool everHadStems() const noexcept { return everHadStems_.load(std::memory_order_acquire); }
  std::int64_t underrunCount() const noexcept { return underruns_.load(std::memory_order_relaxed); }

  // Inference side: appends `frames` frames of every stem; planes[2 * s + c]
  // is stem s, channel c (0 left, 1 right).
  void writeStems(const std::array<const float*, 2 * kStemCount>& planes, std::uint32_t frames) noexcept;
  std::int64_t stemFramesAvailable() const noexcept;

  // Main thread: the cached gain of one stem (0 or less mutes it).
  void setStemGain(std::uint32_t stem, float gain) noexcept;
  float stemGain(std::uint32_t stem) const noexcept;

 private:
  struct FreeDeleter {
    void operator()(float* p) const noexcept { std::free(p); }
  };
  using Floats = std::unique_ptr<float[], FreeDeleter>;
  static Floats zeroed(std::size_t count);

  float* stemPlane(std::uint32_t stem, std::uint32_t channel) const noexcept {
    return stemRing_.get() + (static_cast<std::size_t>(stem) * 2 + channel) * kStemRingFrames;
  }

  Floats inputAccL_;
  Floats inputAccR_;
  Floats stemRing_;  // 4 stems x 2 channels x kStemRingFrames, plane after plane
  std::atomic<std::int64_t> stemWritePos_{0};
  std::atomic<std::int64_t> stemReadPos_{0};
  std::array<std::atomic<float>, kStemCount> gains_{};
  std::atomic<bool> everHadStems_{false};
  std::atomic<std::int64_t> underruns_{0};
  log::Logger log_{"StemSeparator"};
};

}  // namespace pelorin::audio
