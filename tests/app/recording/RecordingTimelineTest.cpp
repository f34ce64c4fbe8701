// One time base for picture and sound, with pauses cut from both alike.
#include <gtest/gtest.h>

#include "RecordingTimeline.h"

namespace pelorin::recording {
namespace {

constexpr std::int64_t kSecond = 1'000'000'000;

TEST(RecordingTimelineTest, TheFirstSampleOfEitherKindIsZeroForBoth) {
  RecordingTimeline timeline;
  EXPECT_FALSE(timeline.started());
  EXPECT_EQ(timeline.place(100 * kSecond), 0);             // first video frame
  EXPECT_EQ(timeline.place(100 * kSecond + kSecond * 4 / 10), kSecond * 4 / 10);  // audio 0.4 s later
  EXPECT_TRUE(timeline.started());
  EXPECT_EQ(timeline.place(99 * kSecond), std::nullopt);   // taken before time zero, delivered late
}

TEST(RecordingTimelineTest, APauseLeavesNoGapInEitherTrack) {
  RecordingTimeline timeline;
  ASSERT_EQ(timeline.place(10 * kSecond), 0);
  EXPECT_EQ(timeline.place(12 * kSecond), 2 * kSecond);
  timeline.pause(12 * kSecond);
  timeline.pause(13 * kSecond);  // a second pause keeps the first one's start
  EXPECT_TRUE(timeline.isPaused());
  EXPECT_EQ(timeline.place(13 * kSecond), std::nullopt);  // dropped while paused
  timeline.resume(14 * kSecond);                          // 2 s paused
  timeline.resume(20 * kSecond);                          // not paused: nothing
  EXPECT_EQ(timeline.place(13 * kSecond + kSecond / 2), std::nullopt);  // taken in the pause, late
  EXPECT_EQ(timeline.place(14 * kSecond), 2 * kSecond);   // continues where the take paused
  EXPECT_EQ(timeline.place(15 * kSecond), 3 * kSecond);
}

TEST(RecordingTimelineTest, APauseBeforeAnySampleCutsNothing) {
  RecordingTimeline timeline;
  timeline.pause(1 * kSecond);
  timeline.resume(5 * kSecond);
  EXPECT_EQ(timeline.place(6 * kSecond), 0);
  EXPECT_EQ(timeline.place(7 * kSecond), kSecond);
}

}  // namespace
}  // namespace pelorin::recording
