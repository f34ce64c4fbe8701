/*
 * Feeds two 512-frame stereo blocks to a recorder with room for 1000 frames, so that the second
 * block fits only in part.
 */
#include "SimulatedRecorder.h"

#include <gtest/gtest.h>

namespace pelorin::sim {
namespace {

TEST(SimulatedRecorder, KeepsWhatItIsGivenUpToItsCapacity) {
  SimulatedRecorder recorder(1000);
  std::vector<float> block(2 * 512);
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<float>(i);
  recorder.consumeInput(block.data(), IOCycle{0, 1, 48000, 512});
  recorder.consumeInput(block.data(), IOCycle{512, 2, 48000, 512});
  // The second block keeps 488 frames and loses 24; the last sample kept is 1999 - 1024 = 975 of
  // that block.
  EXPECT_EQ(recorder.frameCount(), 1000u);
  EXPECT_EQ(recorder.framesDropped(), 24u);
  EXPECT_EQ(recorder.cycles(), 2u);
  const auto frames = recorder.frames();
  ASSERT_EQ(frames.size(), 2000u);
  EXPECT_EQ(frames[1023], 1023.0f);
  EXPECT_EQ(frames[1024], 0.0f);  // the second block starts again at its first sample
  EXPECT_EQ(frames[1999], 975.0f);
}

}  // namespace
}  // namespace pelorin::sim
