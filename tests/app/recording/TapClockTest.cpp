// Where a tap's sound lies on the host clock: blocks that follow one another
// on the device's clock follow one another whatever jitter their host stamps
// carry; periods the renderer missed leave a gap of exactly their length; a
// device clock that cannot be read falls back on the host stamps; silence
// and a restarted device start afresh at the host stamp.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "TapClock.h"

namespace pelorin::recording {
namespace {

constexpr std::int64_t kMilli = 1'000'000;
constexpr std::int64_t kTapStart = 1000 * kMilli;
constexpr std::size_t kPeriodFrames = 480;  // 10 ms at 48 kHz, one device period

struct Block {
  std::int64_t jitter;  // the render thread's lateness, beyond the period it renders
  int periods;          // device periods since the block before (1: none missed)
};

// Places `blocks`, each stamped at the time of its device period plus its
// jitter, with the device's sample time; the times they are placed at,
// relative to when their period truly began.
std::vector<std::int64_t> errors(TapClock& clock, const std::vector<Block>& blocks, double span = kPeriodFrames) {
  std::vector<std::int64_t> out;
  std::int64_t period = 0;
  for (const Block& b : blocks) {
    period += b.periods;
    const std::int64_t truth = kTapStart + period * 10 * kMilli;
    const RecordingTap::RenderStamp stamp{truth + b.jitter, span * double(period)};
    out.push_back(clock.place(stamp, 0, kPeriodFrames, truth) - truth);
  }
  return out;
}

TEST(TapClockTest, JitterIsIgnoredAndMissedPeriodsLeaveTheirLength) {
  TapClock clock(48000);
  const std::vector<std::int64_t> placed = errors(clock, {{0, 1},
                                                          {3 * kMilli, 1},
                                                          {-kMilli, 1},
                                                          {9 * kMilli, 1},   // late, but within its period
                                                          {7 * kMilli, 3},   // two periods missed, woke late
                                                          {0, 1},
                                                          {14 * kMilli, 5},  // four missed
                                                          {2 * kMilli, 1}});
  for (std::size_t i = 0; i < placed.size(); ++i) EXPECT_EQ(placed[i], 0) << "block " << i;
}

TEST(TapClockTest, WithoutTheDevicesClockTheHostStampsServeLessTheirJitter) {
  TapClock clock(48000);
  // A device clock that stands still: only the host stamps tell.
  const std::vector<std::int64_t> placed =
      errors(clock, {{0, 1}, {3 * kMilli, 1}, {-2 * kMilli, 1}, {0, 3}, {1 * kMilli, 1}}, 0);
  EXPECT_EQ(placed[0], 0);
  EXPECT_EQ(placed[1], 0) << "3 ms of jitter is no gap";
  EXPECT_EQ(placed[2], 0);
  EXPECT_EQ(placed[3], 0) << "two missed periods show in the host stamp";
  EXPECT_EQ(placed[4], 0);
}

TEST(TapClockTest, SilenceAndARestartedDeviceStartAfreshAtTheHostStamp) {
  TapClock clock(48000);
  EXPECT_FALSE(clock.end());
  EXPECT_EQ(clock.place({kTapStart, 0}, 0, kPeriodFrames, 0), kTapStart);
  EXPECT_EQ(clock.place({kTapStart + 10 * kMilli, 480}, 0, kPeriodFrames, 0), kTapStart + 10 * kMilli);
  EXPECT_EQ(*clock.end(), kTapStart + 20 * kMilli);
  // Nothing came for a while: silence up to 100 ms, then a block whose
  // device clock says "next period" but which was rendered at 130 ms.
  clock.fillSilence(*clock.end(), 80 * 48);
  EXPECT_EQ(*clock.end(), kTapStart + 100 * kMilli);
  EXPECT_EQ(clock.place({kTapStart + 130 * kMilli, 960}, 0, kPeriodFrames, 0), kTapStart + 130 * kMilli);
  // The device restarted: its sample time begins again at 0.
  EXPECT_EQ(clock.place({kTapStart + 140 * kMilli, 1440}, 0, kPeriodFrames, 0), kTapStart + 140 * kMilli);
  EXPECT_EQ(clock.place({kTapStart + 190 * kMilli, 0}, 0, kPeriodFrames, 0), kTapStart + 190 * kMilli);
  // A block taken in two pieces: the second follows the first.
  EXPECT_EQ(clock.place({kTapStart + 200 * kMilli, 480}, 0, 100, 0), kTapStart + 200 * kMilli);
  EXPECT_EQ(clock.place({kTapStart + 200 * kMilli, 480}, 100, 380, 0), kTapStart + 200 * kMilli + 100 * kMilli / 48);
  // No stamp at all: the sound follows on.
  EXPECT_EQ(clock.place({}, 0, kPeriodFrames, 0), kTapStart + 210 * kMilli);
}

TEST(TapClockTest, ADeviceClockThatDriftsFromTheHostsIsFollowed) {
  TapClock clock(48000);
  // The device's periods are 1 % longer than the host stamps say: the sound
  // follows the device until it is 30 ms off the host, then the host.
  std::int64_t worst = 0;
  for (int i = 0; i < 600; ++i) {
    const std::int64_t host = kTapStart + i * 10 * kMilli;
    const std::int64_t at = clock.place({host, 480.0 * 1.01 * i}, 0, kPeriodFrames, 0);
    worst = std::max<std::int64_t>(worst, std::llabs(at - host));
  }
  EXPECT_LE(worst, 31 * kMilli);
}

}  // namespace
}  // namespace pelorin::recording
