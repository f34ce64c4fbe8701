#pragma once
// The live separator's work around the model, apart from the threads that
// run it: the model input made from a 7 s window (each channel resampled
// from 336,000 to 308,700 samples, planar), and the model's output written
// into the stem ring: every stem row resampled back to 336,000 samples, the
// newest frames appended, the first ones faded from the previous run's end.
#include <span>
#include <vector>

#include "LiveStemBuffers.h"

namespace pelorin::stems {

class StemBlockWriter {
 public:
  static constexpr std::int64_t kWindowFrames = audio::LiveStemBuffers::kInputRingFrames;
  static constexpr std::int64_t kModelFrames = 308700;
  static constexpr std::int64_t kFadeFrames = 4096;
  static constexpr std::size_t kRows = 2 * audio::LiveStemBuffers::kStemCount;

  StemBlockWriter();

  // Fills `input` (2 x kModelFrames) from a window of kWindowFrames per channel.
  static void prepareModelInput(std::span<const float> left, std::span<const float> right, std::span<float> input);

  // Writes the newest `frames` (1..kWindowFrames) of every row of `stems`
  // (kRows x kModelFrames, stem-major then channel). False, writing nothing,
  // when the ring has no room for them.
  bool write(audio::LiveStemBuffers& buffers, std::span<const float> stems, std::int64_t frames);

  // Forgets the previous run: the next write is not faded.
  void reset() { hasPrevTail_ = false; }

 private:
  // kRows rows of kFadeFrames: the last samples of the previous run's rows.
  std::vector<float> prevTail_;
  bool hasPrevTail_ = false;
  std::vector<float> resampled_;
  std::vector<std::vector<float>> planes_;
};

}  // namespace pelorin::stems
