#pragma once
// The live stem separator's buffers as the render thread uses them: the two
// input rings the render callback fills with every block, the shared input
// counters, and the ring of separated stems it mixes back with the cached
// per-stem gains. The separator's inference side snapshots the input rings
// and writes the stem ring through writeStems().
//
// Threads: the render thread calls the input appends and readStems(); one
// inference thread calls snapshotInput() and writeStems(); gains are set from
// the main thread. No locks; the positions publish with release order, and
// every shared sample slot is read and written as a relaxed atomic so that a
// snapshot overlapping the render thread's next writes is not a data race.
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>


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

  // The render thread never prints: the 1st, 101st, 201st ... underrun is
  // left here for another thread to report. Returns false when none waits.
  struct UnderrunReport {
    std::int64_t count = 0;
    std::int64_t available = 0;
    std::uint32_t needed = 0;
  };
  bool takeUnderrunReport(UnderrunReport& report) noexcept;

  // Inference side: copies the newest kInputRingFrames frames that end at
  // absolute frame `writePos`, oldest first.
  void snapshotInput(std::int64_t writePos, float* left, float* right) const noexcept;

  // Back to empty: heads, positions, counters and the underrun report. The
  // samples stay. Only while neither the render thread nor an inference run
  // uses the buffers.
  void reset() noexcept;

  // Inference side: appends `frames` frames of every stem; planes[2 * s + c]
  // is stem s, channel c (0 left, 1 right).
  // The write head advances behind a full barrier once all planes are in.
  // With an `overlap`, each plane holds overlap + frames samples: the first
  // `overlap` rewrite the newest frames already written (at most what was
  // written since the last reset), the rest are appended. A frame being
  // rewritten may be read at the same time; the reader then gets either
  // value of each sample, both of them the same sound.
  void writeStems(const std::array<const float*, 2 * kStemCount>& planes, std::uint32_t frames,
                  std::uint32_t overlap = 0) noexcept;
  std::int64_t stemFramesAvailable() const noexcept;
  std::int64_t stemWriteHead() const noexcept { return stemWritePos_.load(std::memory_order_acquire); }
  std::int64_t stemReadHead() const noexcept { return stemReadPos_.load(std::memory_order_acquire); }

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
  // The pending underrun report: its fields are written only while no report
  // is pending and read only while one is.
  std::atomic<bool> reportPending_{false};
  std::atomic<std::int64_t> reportCount_{0};
  std::atomic<std::int64_t> reportAvailable_{0};
  std::atomic<std::uint32_t> reportNeeded_{0};
};

}  // namespace pelorin::audio
