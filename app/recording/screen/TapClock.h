#pragma once
// Where the sound taken from a recording tap lies on the host clock: each
// block at the time it was rendered, so that the sound keeps its place
// against the picture however the render thread was held up.
//
// Blocks that follow one another on the device's clock follow one another
// here, whatever the render thread's wake-up jitter put in their host
// stamps; periods the renderer missed (the device's sample time jumps
// ahead) leave a gap of exactly their length; a block without a stamp, or
// one from a device clock that cannot be read, follows on unless its host
// stamp is clearly elsewhere. One reader thread.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "RecordingTap.h"

namespace pelorin::recording {

class TapClock {
 public:
  explicit TapClock(int sampleRate) : rate_(sampleRate) {}

  // The host time of the first of `frames` frames of a block stamped
  // `stamp`, of which `intoBlock` frames were placed before. `now` serves
  // when nothing has been placed yet and the block has no stamp.
  std::int64_t place(const RecordingTap::RenderStamp& stamp, std::size_t intoBlock, std::size_t frames,
                     std::int64_t now);
  // Silence placed where the sound so far ends (at `at` before any sound).
  // The next stamped block is then placed by its host stamp.
  void fillSilence(std::int64_t at, std::size_t frames);
  // Where the sound placed so far ends; none before any.
  std::optional<std::int64_t> end() const;

 private:
  std::int64_t next() const;
  std::int64_t afterNewBlock(const RecordingTap::RenderStamp& stamp);
  void continueAt(std::int64_t at, std::size_t frames);

  int rate_;
  bool started_ = false;
  std::int64_t anchor_ = 0;        // host time of a run of sound without breaks
  std::int64_t anchorFrames_ = 0;  // frames placed since
  double lastSampleTime_ = 0;      // device sample time of the last block
  double deviceSpan_ = 0;          // device frames of one period (0: not known)
  std::size_t lastBlockFrames_ = 0;
  bool byHostStamp_ = true;        // the next block is placed by its host stamp
};

}  // namespace pelorin::recording
