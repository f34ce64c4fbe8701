#include "FftPlan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <thread>
#include <vector>

namespace veltrum {
namespace {

TEST(FftPlan, ForwardTransformWithoutNormalisation) {
  FftPlan fft(8);
  ASSERT_EQ(fft.size(), 8u);
  // exp(2 pi i 2 n / 8) puts all its energy, 8 times its amplitude, in bin 2.
  for (std::size_t n = 0; n < 8; ++n) {
    const double phase = 2.0 * std::numbers::pi * 2.0 * double(n) / 8.0;
    fft.input()[n] = {float(std::cos(phase)), float(std::sin(phase))};
  }
  fft.execute();
  for (std::size_t k = 0; k < 8; ++k) EXPECT_NEAR(std::abs(fft.output()[k]), k == 2 ? 8.0 : 0.0, 1e-5) << k;
}

TEST(FftPlan, RefusesSizeZero) { EXPECT_THROW(FftPlan(0), std::bad_alloc); }

// Plans are made, run and destroyed on many threads at once, as parallel
// analysis jobs do.
TEST(FftPlan, PlansOnManyThreadsAtOnce) {
  std::vector<std::thread> threads;
  std::vector<int> failures(8, 0);
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([t, &failures] {
      for (int round = 0; round < 20; ++round) {
        FftPlan fft(std::size_t{64} << (t % 4));
        for (auto& v : fft.input()) v = {1.0f, 0.0f};
        fft.execute();
        if (std::abs(fft.output()[0].real() - float(fft.size())) > 1e-3f) ++failures[t];
      }
    });
  for (auto& th : threads) th.join();
  for (int f : failures) EXPECT_EQ(f, 0);
}

}  // namespace
}  // namespace veltrum
