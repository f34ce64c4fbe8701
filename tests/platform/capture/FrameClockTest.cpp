// The frame schedule of a running capture, on made-up wake times: a late
// wake costs no later slot, a slot never gets two frames, and frames are
// stamped with their slots' times.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "FrameClock.h"

namespace pelorin::capture {
namespace {

constexpr std::int64_t kStart = 5'000'000'000;
constexpr std::int64_t kFrame = 16'666'667;
constexpr std::int64_t kMs = 1'000'000;

struct Case {
  const char* what;
  std::vector<std::int64_t> wakes;  // after the start
  std::vector<std::optional<std::int64_t>> stamps;  // after the start; nullopt: no frame
  std::int64_t missed;
};

TEST(FrameClockTest, TakesEachSlotOnceAtItsOwnTime) {
  const std::int64_t f = kFrame;
  const std::vector<Case> cases = {
      {"on schedule", {0, f, 2 * f, 3 * f}, {0, f, 2 * f, 3 * f}, 0},
      {"a late wake keeps the next slot", {0, f + 5 * kMs, 2 * f, 3 * f}, {0, f, 2 * f, 3 * f}, 0},
      {"a wake late by most of a slot too", {0, 2 * f - kMs, 2 * f + 100, 3 * f}, {0, f, 2 * f, 3 * f}, 0},
      {"a grab overrunning its slot: the next wake comes at once", {0, f, f + 20 * kMs, 3 * f}, {0, f, 2 * f, 3 * f}, 0},
      {"a second wake in one slot takes nothing", {0, 3 * kMs, f, f + 2 * kMs, 2 * f}, {0, std::nullopt, f, std::nullopt, 2 * f}, 0},
      {"a wake later than a whole slot leaves one missed", {0, f, 3 * f + kMs, 4 * f}, {0, f, 3 * f, 4 * f}, 1},
      {"before the start nothing is due", {-kMs, 0}, {std::nullopt, 0}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FrameClock clock(kStart, kFrame);
    ASSERT_EQ(c.wakes.size(), c.stamps.size());
    for (std::size_t i = 0; i < c.wakes.size(); ++i) {
      const std::optional<std::int64_t> stamp = clock.take(kStart + c.wakes[i]);
      const std::optional<std::int64_t> expected =
          c.stamps[i] ? std::optional<std::int64_t>(kStart + *c.stamps[i]) : std::nullopt;
      EXPECT_EQ(stamp, expected) << "wake " << i;
    }
    EXPECT_EQ(clock.missedSlots(), c.missed);
  }
}

}  // namespace
}  // namespace pelorin::capture
