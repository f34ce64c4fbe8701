#include "SegmentBlender.h"

#include <gtest/gtest.h>

namespace veltrum {
namespace {

TEST(SegmentBlender, SegmentCountAndValidLengths) {
  struct Case {
    std::size_t length, segments, last_valid;
  } cases[] = {
      {0, 1, 0},           {1, 1, 1},           {308700, 1, 308700},        {308701, 2, 77176},
      {441000, 2, 209475}, {540225, 2, 308700}, {540226, 3, 77176},         {1000000, 4, 305425},
  };
  for (const auto& c : cases) {
    SegmentBlender blender(c.length);
    const std::size_t n = SegmentBlender::segment_count(c.length);
    EXPECT_EQ(n, c.segments) << c.length;
    EXPECT_EQ(blender.start(n - 1), (n - 1) * 231525) << c.length;
    EXPECT_EQ(blender.valid(n - 1), c.last_valid) << c.length;
  }
}

TEST(SegmentBlender, WindowRisesHoldsAndFallsWithoutReachingZero) {
  const auto w = SegmentBlender::window();
  ASSERT_EQ(w.size(), 308700u);
  EXPECT_EQ(w[0], 0.5f / 77175.0f);
  EXPECT_EQ(w[77174], 77174.5f / 77175.0f);
  EXPECT_EQ(w[77175], 1.0f);
  EXPECT_EQ(w[231524], 1.0f);
  EXPECT_EQ(w[231525], 1.0f);  // (308700 - 231525) / 77175
  EXPECT_EQ(w[231526], 77174.0f / 77175.0f);
  EXPECT_EQ(w[308699], 1.0f / 77175.0f);
}

TEST(SegmentBlender, WeightFloorKeepsUncoveredSamplesFinite) {
  // A lone segment whose output is 0 divides 0 by its weight: no NaN.
  SegmentBlender blender(3);
  std::vector<float> output(SegmentBlender::kOutputValues, 0.0f);
  output[0] = 2.0f;  // stem 0, left, sample 0
  blender.add(0, output);
  const auto stems = std::move(blender).finish();
  EXPECT_FLOAT_EQ(stems[0][0][0], 2.0f);
  EXPECT_EQ(stems[5][1], (std::vector<float>{0.0f, 0.0f, 0.0f}));
}

}  // namespace
}  // namespace veltrum
