/*
 * Checks PackedRealFft::forward against a directly summed DFT on pseudo-random input, and that
 * unsupported sizes end the program. The expected output is twice the DFT.
 */
#include "PackedRealFft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace pelorin::audio {
namespace {

// Returns bins 0 to n/2, which determine the rest for real input. Taking j * k modulo n keeps the
// angle within one turn and so precise.
std::vector<std::complex<double>> naiveDft(const std::vector<float>& v) {
  const std::size_t n = v.size();
  std::vector<std::complex<double>> x(n / 2 + 1);
  for (std::size_t k = 0; k <= n / 2; ++k)
    for (std::size_t j = 0; j < n; ++j)
      x[k] += double(v[j]) * std::polar(1.0, -2.0 * std::numbers::pi * double(j * k % n) / double(n));
  return x;
}

class PackedRealFftSizes : public ::testing::TestWithParam<std::size_t> {};

TEST_P(PackedRealFftSizes, MatchesTwiceTheNaiveDftInThePackedLayout) {
  const std::size_t n = GetParam();
  std::vector<float> v(n);
  unsigned seed = 7;
  for (auto& x : v) {
    // Unsigned overflow wraps by definition, so every run gets the same samples between -1 and 1.
    seed = seed * 1664525u + 1013904223u;
    x = static_cast<float>(static_cast<int>(seed >> 8) % 2001 - 1000) / 1000.0f;
  }
  std::vector<float> re(n / 2), im(n / 2);
  PackedRealFft fft(n);
  fft.forward(v.data(), re.data(), im.data());
  const auto x = naiveDft(v);
  const double tolerance = 1e-4 * std::sqrt(double(n)) * 4;
  EXPECT_NEAR(re[0], 2 * x[0].real(), tolerance);
  // Bins 0 and n/2 are purely real, so im[0] is free to carry bin n/2.
  EXPECT_NEAR(im[0], 2 * x[n / 2].real(), tolerance);
  for (std::size_t k = 1; k < n / 2; ++k) {
    ASSERT_NEAR(re[k], 2 * x[k].real(), tolerance) << k;
    ASSERT_NEAR(im[k], 2 * x[k].imag(), tolerance) << k;
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, PackedRealFftSizes, ::testing::Values(2, 16, 256, 4096));

TEST(PackedRealFftDeathTest, SizesWithoutAnFftStopTheProgram) {
  EXPECT_DEATH(PackedRealFft(3), "power of two");
  EXPECT_DEATH(PackedRealFft(0), "power of two");
  EXPECT_DEATH(PackedRealFft(1), "power of two");
}

}  // namespace
}  // namespace pelorin::audio
