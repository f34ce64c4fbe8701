/*
 * Checks how overlapping model outputs are joined into continuous stems. The blender takes
 * segments in order and passes finished samples to a callback as it goes; blend() gathers them
 * into whole channels. A plain reference that sums the entire song gives the expected result, and
 * both must agree to the last bit. Other tests cover the segment arithmetic, the window shape and
 * a callback that fails.
 */
#include "SegmentBlender.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <span>

namespace veltrum {
namespace {

using Stems = std::array<SegmentBlender::Channels, SegmentBlender::kStemCount>;

// Adds the segments in order and collects what the blender hands on.
Stems blend(SegmentBlender& blender, const std::vector<std::vector<float>>& outputs) {
  Stems stems;
  // Only appends, so a sample delivered twice, skipped or out of order shifts everything after it
  // and shows up in the comparison.
  const SegmentBlender::FinalSamples collect = [&](std::size_t stem, std::span<const float> left,
                                                   std::span<const float> right) -> Result<void> {
    stems[stem][0].insert(stems[stem][0].end(), left.begin(), left.end());
    stems[stem][1].insert(stems[stem][1].end(), right.begin(), right.end());
    return {};
  };
  for (std::size_t k = 0; k < outputs.size(); ++k) EXPECT_TRUE(blender.add(k, outputs[k], collect)) << k;
  return stems;
}

TEST(SegmentBlender, SegmentCountAndValidLengths) {
  struct Case {
    std::size_t length, segments, last_valid;
  } cases[] = {
      {0, 1, 0},           {1, 1, 1},           {308700, 1, 308700},        {308701, 2, 77176},
      {441000, 2, 209475}, {540225, 2, 308700}, {540226, 3, 77176},         {1000000, 4, 305425},
  };
  for (const auto& c : cases) {
    SegmentBlender blender(c.length);
    // The last segment's valid length is what remains of the song after its start: for 540226
    // samples, segment 2 starts at 463050 and 77176 are left.
    const std::size_t n = SegmentBlender::segment_count(c.length);
    EXPECT_EQ(n, c.segments) << c.length;
    EXPECT_EQ(blender.start(n - 1), (n - 1) * 231525) << c.length;
    EXPECT_EQ(blender.valid(n - 1), c.last_valid) << c.length;
  }
}

TEST(SegmentBlender, WindowRisesHoldsAndFallsWithoutReachingZero) {
  const auto w = SegmentBlender::window();
  ASSERT_EQ(w.size(), 308700u);
  // The half-sample offset keeps the first weight above zero. The fall has no such offset, so two
  // overlapping weights add up to 1 + 0.5 / 77175 rather than 1, which is why sums are divided by
  // the total weight.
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
  const auto stems = blend(blender, {output});
  // Sample 0 is multiplied by its tiny weight, 0.5 / 77175, and divided by the same weight, which
  // restores the 2.
  EXPECT_FLOAT_EQ(stems[0][0][0], 2.0f);
  EXPECT_EQ(stems[5][1], (std::vector<float>{0.0f, 0.0f, 0.0f}));
}

// The blend done the plain way: song-length sums and weights, divided at the
// end. The streaming blender must give the same bits.
std::array<SegmentBlender::Channels, SegmentBlender::kStemCount> reference_blend(
    std::size_t length, const std::vector<std::vector<float>>& outputs) {
  const auto w = SegmentBlender::window();
  std::array<SegmentBlender::Channels, SegmentBlender::kStemCount> sums;
  for (auto& stem : sums)
    for (auto& channel : stem) channel.assign(length, 0.0f);
  std::vector<float> weights(length, 0.0f);
  for (std::size_t k = 0; k < outputs.size(); ++k) {
    const std::size_t begin = k * SegmentBlender::kHop;
    // Cuts the last segment at the end of the song: for length 308701, segment 1 adds only 77176
    // samples.
    const std::size_t count = std::min(length, begin + SegmentBlender::kSegment) - begin;
    // An output holds stem after stem, left before right, each channel one full segment long; stem
    // 5's right channel is block 11.
    for (std::size_t s = 0; s < 6; ++s)
      for (std::size_t c = 0; c < 2; ++c)
        for (std::size_t l = 0; l < count; ++l)
          sums[s][c][begin + l] += w[l] * outputs[k][(s * 2 + c) * SegmentBlender::kSegment + l];
    // The weights are the same for all stems and channels, so they are summed once per segment.
    for (std::size_t l = 0; l < count; ++l) weights[begin + l] += w[l];
  }
  for (auto& stem : sums)
    for (auto& channel : stem)
      for (std::size_t i = 0; i < length; ++i) channel[i] /= std::max(weights[i], SegmentBlender::kWeightFloor);
  return sums;
}

TEST(SegmentBlender, StreamingGivesTheSameBitsAsSummingWholeBuffers) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> value(-1.0f, 1.0f);
  // The lengths give an empty song, a short one, exactly one segment, one sample more than that,
  // and three segments.
  for (const std::size_t length : {std::size_t{0}, std::size_t{1000}, std::size_t{308700}, std::size_t{308701},
                                   std::size_t{700000}}) {
    const std::size_t count = SegmentBlender::segment_count(length);
    std::vector<std::vector<float>> outputs(count, std::vector<float>(SegmentBlender::kOutputValues));
    for (auto& output : outputs)
      for (float& v : output) v = value(random);
    // Exact zeros of both signs too: their sums must keep the same sign.
    outputs[0][0] = -0.0f;
    // In the reference the -0.0 sample ends as +0.0, because its sum starts at +0.0. A blender
    // that stored the first product instead of adding it to zero would keep the minus sign and
    // fail.
    outputs[0][1] = 0.0f;
    SegmentBlender blender(length);
    const auto got = blend(blender, outputs);
    const auto expected = reference_blend(length, outputs);
    for (std::size_t s = 0; s < 6; ++s)
      for (std::size_t c = 0; c < 2; ++c) {
        ASSERT_EQ(got[s][c].size(), length) << length;
        // memcmp tells -0.0 from 0.0, which float equality does not. It is skipped for length 0,
        // where data() may be null.
        EXPECT_TRUE(length == 0 || std::memcmp(got[s][c].data(), expected[s][c].data(), length * sizeof(float)) == 0)
            << "length " << length << " stem " << s << " channel " << c;
      }
  }
}

TEST(SegmentBlender, AnErrorWhereTheSamplesGoStopsTheSegmentAndIsReturned) {
  SegmentBlender blender(1000);
  const std::vector<float> output(SegmentBlender::kOutputValues, 1.0f);
  std::size_t calls = 0;
  const auto refuse = blender.add(0, output, [&](std::size_t, std::span<const float>, std::span<const float>) {
    ++calls;
    return Result<void>(std::unexpected(Error("disk full")));
  });
  ASSERT_FALSE(refuse);
  EXPECT_EQ(refuse.error().message(), "disk full");
  // One call for six stems shows that add() gave up at the first refusal and did not offer the
  // other stems.
  EXPECT_EQ(calls, 1u);
}

}  // namespace
}  // namespace veltrum
