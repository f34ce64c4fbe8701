#pragma once
// The live separator's work around the model, apart from the threads that
// run it: the model input made from a 7 s window (each channel resampled
// from 336,000 to 308,700 samples, planar), and the model's output written
// into the stem ring: every stem row resampled back to 336,000 samples and
// the newest frames appended.
//
// The seam: a run's window also covers the frames the run before it wrote
// last. Those frames are written again as a fade from the earlier run's
// values to this run's values of the same samples, so the sound goes on
// across a seam without a step back in time.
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
  // (kRows x kModelFrames, stem-major then channel), the model's output for
  // the window that ends at input frame `windowEnd`. When they follow the
  // frames written last, the last min(frames, kFadeFrames) of those fade
  // into this run's values. False, writing nothing, when the ring has no
  // room for the new frames.
  bool write(audio::LiveStemBuffers& buffers, std::span<const float> stems, std::int64_t windowEnd,
             std::int64_t frames);

  // Forgets the previous run: the next write is not faded.
  void reset() { written_ = 0; }

 private:
  // The last kFadeFrames values written per row, for the input frames that
  // end at writtenEnd_; the newest written_ of them follow one another
  // without a gap in time.
  std::vector<float> lastWritten_;
  std::int64_t written_ = 0;
  std::int64_t writtenEnd_ = 0;
  std::vector<float> resampled_;
  std::vector<std::vector<float>> planes_;
};

}  // namespace pelorin::stems
