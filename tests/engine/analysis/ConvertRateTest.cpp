#include "ConvertRate.h"

#include <gtest/gtest.h>

#include "AudioBuffer.h"
#include "TestSignals.h"

namespace veltrum {
namespace {

TEST(ConvertRate, MatchesLinearResamplingAtCommonRates) {
  const auto x = test::sine(440.0, 0.5, 0.05, 44100);
  for (std::uint32_t from : {8000u, 22050u, 44100u, 48000u, 96000u})
    for (std::uint32_t to : {22050u, 48000u}) EXPECT_EQ(convert_rate(x, from, to), resample_linear(x, from, to));
}

TEST(ConvertRate, LengthTakesTheProductFirst) {
  // 11 x 22050 / 132 is exactly 1837.5: rounding it gives 1838, while the
  // ratio taken first (167.045...) times 11 falls just short of the half.
  std::vector<float> x{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  const auto out = convert_rate(x, 132, 22050);
  ASSERT_EQ(out.size(), 1838u);
  const auto reference = resample_linear(x, 132, 22050);
  ASSERT_EQ(reference.size(), 1837u);
  EXPECT_TRUE(std::equal(reference.begin(), reference.end(), out.begin()));
  EXPECT_EQ(out.back(), 10.0f);  // past the last input sample: the last sample
}

TEST(ConvertRate, EmptyEqualRatesAndNoRate) {
  const std::vector<float> x{0.25f, -0.5f};
  EXPECT_TRUE(convert_rate({}, 44100, 48000).empty());
  EXPECT_EQ(convert_rate(x, 48000, 48000), x);
  EXPECT_TRUE(convert_rate(x, 0, 48000).empty());
}

}  // namespace
}  // namespace veltrum
