#include "AudioBuffer.h"

#include <gtest/gtest.h>

namespace veltrum {
namespace {

TEST(AudioBuffer, FramesAndStereoPair) {
  AudioBuffer none;
  EXPECT_EQ(none.frames(), 0u);
  EXPECT_TRUE(none.stereo().first.empty());

  AudioBuffer mono{{{1, 2, 3}}, 44100};
  EXPECT_EQ(mono.frames(), 3u);
  EXPECT_EQ(mono.stereo(), std::make_pair(std::vector<float>{1, 2, 3}, std::vector<float>{1, 2, 3}));

  AudioBuffer six{{{1}, {2}, {3}, {4}, {5}, {6}}, 48000};
  EXPECT_EQ(six.stereo(), std::make_pair(std::vector<float>{1}, std::vector<float>{2}));
}

TEST(ResampleLinear, LengthsFollowTheRoundingRule) {
  struct Case {
    std::size_t n;
    std::uint32_t from, to;
    std::size_t expected;
  } cases[] = {
      {0, 44100, 48000, 0},      {44100, 44100, 48000, 48000}, {48000, 48000, 44100, 44100},
      {7, 48000, 48000, 7},      {1, 2, 3, 2},                  {3, 1, 2, 6},
      {5, 4, 2, 3},  // 2.5 rounds away from zero
  };
  for (const auto& c : cases) {
    std::vector<float> x(c.n, 0.25f);
    EXPECT_EQ(resample_linear(x, c.from, c.to).size(), c.expected) << c.n << " " << c.from << "->" << c.to;
  }
}

TEST(ResampleLinear, InterpolatesAndHoldsTheLastSample) {
  EXPECT_EQ(resample_linear({1, 3, 7}, 1, 2), (std::vector<float>{1, 2, 3, 5, 7, 7}));
  const std::vector<float> same{0.1f, -0.2f, 0.3f};
  EXPECT_EQ(resample_linear(same, 48000, 48000), same);
}

}  // namespace
}  // namespace veltrum
