#include "Spectrogram.h"

#include <gtest/gtest.h>

#include <cmath>

#include "TestSignals.h"

namespace veltrum {
namespace {

TEST(Spectrogram, FrameCountFollowsTheHop) {
  struct Case {
    std::size_t samples, size, hop, frames;
  } cases[] = {
      {1023, 1024, 512, 0}, {1024, 1024, 512, 1}, {1535, 1024, 512, 1}, {1536, 1024, 512, 2},
      {7680, 1024, 512, 14}, {8192, 4096, 2048, 3}, {4096, 1024, 0, 0},  // a zero hop makes no frames
      {4096, 512, 512, 0},   // size differs from the plan's
  };
  FftPlan fft(1024), big(4096);
  for (const auto& c : cases) {
    FftPlan& plan = c.size == 4096 ? big : fft;
    const auto frames = spectrogram(std::vector<float>(c.samples, 0.5f), plan, c.size, c.hop);
    ASSERT_EQ(frames.size(), c.frames) << c.samples << " " << c.size << " " << c.hop;
    for (const auto& f : frames) EXPECT_EQ(f.size(), c.size / 2);
  }
}

TEST(Spectrogram, HannWindowedMagnitudes) {
  FftPlan fft(1024);
  // A constant 1.0 under the symmetric Hann window sums to (N - 1) / 2 at DC;
  // bin 1 holds about half of that and bins further out almost nothing.
  const auto dc = spectrogram(std::vector<float>(1024, 1.0f), fft, 1024, 512);
  ASSERT_EQ(dc.size(), 1u);
  EXPECT_NEAR(dc[0][0], 511.5, 1e-2);
  EXPECT_NEAR(dc[0][1], 255.75, 0.5);
  EXPECT_LT(dc[0][10], 1e-2);

  // A sine on bin 64 has its peak there, of about N/4 of its amplitude.
  const auto tone = spectrogram(test::sine(64.0 * 22050 / 1024, 1.0, 0.1, 22050), fft, 1024, 512);
  ASSERT_FALSE(tone.empty());
  const auto& f = tone[0];
  EXPECT_EQ(std::max_element(f.begin(), f.end()) - f.begin(), 64);
  EXPECT_NEAR(f[64], 1023.0 / 4, 1.0);
}

TEST(Spectrogram, HugeSamplesDoNotOverflowTheMagnitude) {
  FftPlan fft(4);
  std::vector<float> x{0.0f, 3e38f, 0.0f, 0.0f};  // Hann(4) weights sample 1 by 0.75
  const auto frames = spectrogram(x, fft, 4, 4);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_NEAR(frames[0][1] / 2.25e38f, 1.0f, 1e-5f);
}

}  // namespace
}  // namespace veltrum
