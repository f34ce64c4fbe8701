// Media time arithmetic, pixel buffers and their pool.
#include <gtest/gtest.h>

#include <cmath>

#include "MediaTime.h"
#include "PixelBuffer.h"

using namespace pelorin::media;

TEST(MediaTime, ArithmeticAcrossTimescales) {
  struct Case {
    MediaTime a, b, sum, difference;
  } cases[] = {
      {{1, 600}, {1, 44100}, {147 + 2, 88200}, {147 - 2, 88200}},  // lcm 88200
      {{3, 2}, {1, 3}, {11, 6}, {7, 6}},
      {{-5, 10}, {5, 10}, {0, 10}, {-10, 10}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.a + c.b, c.sum);
    // Equality ignores the timescale (2/4 equals 1/2), so the scale needs its own check. The third
    // case expects 0/10, so a result is not reduced.
    EXPECT_EQ((c.a + c.b).timescale, c.sum.timescale);
    EXPECT_EQ(c.a - c.b, c.difference);
  }
  // Timescales whose lcm passes 32 bits fall back to the larger one.
  const MediaTime big = MediaTime{1, 1'000'000'007} + MediaTime{1, 999'999'937};
  // The two scales share no useful factor and their lcm is near 10^18. At the larger scale each
  // term is about one unit, hence a sum near 2e-9 s.
  EXPECT_EQ(big.timescale, 1'000'000'007);
  EXPECT_NEAR(big.seconds(), 2e-9, 1e-9);
}

TEST(MediaTime, ConversionRoundingAndComparison) {
  EXPECT_EQ(MediaTime::fromSeconds(1.5, 600).value, 900);
  EXPECT_EQ(MediaTime::fromSeconds(-0.0025, 600).value, -2);  // -1.5 rounds away
  EXPECT_EQ((MediaTime{1, 3}).convertScale(90000).value, 30000);
  EXPECT_EQ((MediaTime{2, 3}).convertScale(2).value, 1);  // 1.333 -> 1
  EXPECT_EQ((MediaTime{5, 6}).convertScale(3).value, 3);  // 2.5 -> 3
  // The times differ from 1/3 by less than a millionth of a second on either side, so a coarse
  // comparison would fail one of these two lines.
  EXPECT_TRUE((MediaTime{1, 3}) < (MediaTime{333334, 1000000}));
  EXPECT_TRUE((MediaTime{1, 3}) > (MediaTime{333333, 1000000}));
  EXPECT_EQ((MediaTime{2, 4}), (MediaTime{1, 2}));
  EXPECT_FALSE(MediaTime::invalid().isValid());
  EXPECT_TRUE(std::isnan(MediaTime::invalid().seconds()));
  EXPECT_FALSE((MediaTime::invalid() + MediaTime{1, 2}).isValid());
  // Unlike NaN, an invalid time has a place in the order: before valid times, even negative ones.
  EXPECT_TRUE(MediaTime::invalid() < (MediaTime{-100, 1}));
  EXPECT_FALSE(MediaTime::fromSeconds(NAN, 600).isValid());
}

TEST(MediaTimeRange, HalfOpen) {
  // The second member is a duration: the range starts at 1 s and ends just before 3 s, so 2.999 s
  // is inside and 3 s is not.
  const MediaTimeRange r{{1, 1}, {2, 1}};
  EXPECT_TRUE(r.containsTime({1, 1}));
  EXPECT_TRUE(r.containsTime({2999, 1000}));
  EXPECT_FALSE(r.containsTime({3, 1}));
  EXPECT_FALSE(r.containsTime({999, 1000}));
  // An invalid duration leaves the range without an end.
  const MediaTimeRange open{{1, 1}, MediaTime::invalid()};
  EXPECT_TRUE(open.containsTime({1000, 1}));
}

TEST(PixelBuffer, StrideAndRows) {
  PixelBuffer aligned(17, 3);
  EXPECT_EQ(aligned.bytesPerRow(), 128u);  // 68 rounded up to 64
  PixelBuffer given(17, 3, 100);
  EXPECT_EQ(given.bytesPerRow(), 100u);
  PixelBuffer tooSmall(17, 3, 10);
  // A requested stride below the 17 * 4 = 68 bytes of a row is raised to exactly 68, without the
  // rounding to 64 that the default gets.
  EXPECT_EQ(tooSmall.bytesPerRow(), 68u);
  given.fill(1, 2, 3, 4);
  // Byte 2 of the last pixel in the last row holds the third fill value, so the fill follows the
  // padded stride to the end.
  EXPECT_EQ(given.row(2)[16 * 4 + 2], 3);
  EXPECT_EQ(given.row(2) - given.row(1), 100);
  EXPECT_THROW(PixelBuffer(0, 4), std::invalid_argument);
}

TEST(PixelBufferPool, ReusesReturnedBuffersAndOutlivesThePool) {
  PixelBufferRef survivor;
  {
    PixelBufferPool pool(8, 4);
    // Kept only to compare addresses; the buffer itself returns to the pool when `a` goes out of
    // scope.
    const PixelBuffer* first;
    {
      PixelBufferRef a = pool.makeBuffer();
      first = a.get();
      EXPECT_EQ(a->width(), 8);
      EXPECT_EQ(pool.freeCount(), 0u);
    }
    EXPECT_EQ(pool.freeCount(), 1u);
    PixelBufferRef again = pool.makeBuffer();
    EXPECT_EQ(again.get(), first);
    // `again` still holds the only pooled buffer, so this one has to be new.
    PixelBufferRef other = pool.makeBuffer();
    EXPECT_NE(other.get(), first);
    survivor = std::move(other);
  }
  survivor.reset();  // returns to a pool that is gone: simply freed
}

// reserve() sets a minimum for the free count instead of adding to it. With one buffer out and two
// free, reserve(3) makes just one more.
TEST(PixelBufferPool, ReservedBuffersAreHandedOutBeforeNewOnes) {
  PixelBufferPool pool(8, 4);
  pool.reserve(3);
  EXPECT_EQ(pool.freeCount(), 3u);
  pool.reserve(2);  // already there
  EXPECT_EQ(pool.freeCount(), 3u);
  PixelBufferRef taken = pool.makeBuffer();
  EXPECT_EQ(taken->width(), 8);
  EXPECT_EQ(taken->height(), 4);
  EXPECT_EQ(pool.freeCount(), 2u);
  pool.reserve(3);  // tops up what is free, not counting what is out
  EXPECT_EQ(pool.freeCount(), 3u);
}
