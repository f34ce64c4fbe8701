/*
 * Tests the analysis behind the spectrum display: samples are collected into blocks of 4096, and
 * each full block yields 2048 smoothed levels in dB between -160 and 60. process feeds samples on
 * the render side, and takeLatest fetches the newest spectrum on the other. The tests cover the
 * cutting into blocks, the levels against calculated values, the smoothing, extreme input and the
 * handover between two threads.
 */
#include "SpectrumProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <numbers>
#include <thread>
#include <vector>

namespace pelorin::audio {
namespace {

constexpr std::size_t kN = 4096, kBins = 2048;

// The sine makes exactly bin periods in kN samples. Blocks of that length join without a jump, and
// the energy stays at the bin and its direct neighbours under a Hann window.
std::vector<float> sineAtBin(std::size_t bin, std::size_t samples, float amplitude = 1.0f) {
  std::vector<float> v(samples);
  for (std::size_t i = 0; i < samples; ++i)
    v[i] = amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * double(bin) * double(i) / double(kN)));
  return v;
}

// Ignores whether the spectrum is new. takeLatest fills the vector in either case, and before the
// first analysis it holds -160 in every bin.
std::vector<float> latest(SpectrumProcessor& s) {
  std::vector<float> out;
  s.takeLatest(out);
  return out;
}

TEST(SpectrumProcessor, AnalysesEveryFull4096SampleBlock) {
  SpectrumProcessor s;
  EXPECT_EQ(s.binCount(), kBins);
  const std::vector<float> ones(8192, 0.5f);
  s.process(ones.data(), 4095);
  EXPECT_EQ(s.analysisCount(), 0u);
  EXPECT_EQ(latest(s), std::vector<float>(kBins, -160.0f));
  s.process(ones.data(), 1);
  EXPECT_EQ(s.analysisCount(), 1u);
  s.process(ones.data(), 4095);  // the next sample went to position 0
  EXPECT_EQ(s.analysisCount(), 1u);
  s.process(ones.data(), 1);
  EXPECT_EQ(s.analysisCount(), 2u);

  SpectrumProcessor once;
  once.process(ones.data(), 8192);
  EXPECT_EQ(once.analysisCount(), 2u);
  once.process(ones.data(), 0);
  EXPECT_EQ(once.analysisCount(), 2u);
}

// The render path hands over blocks of any length; where one analysis ends
// inside a block, the rest of the block starts the next one.
TEST(SpectrumProcessor, HowTheSignalIsCutIntoBlocksChangesNothing) {
  // Three full blocks and 1000 samples over, which must not trigger a fourth analysis.
  std::vector<float> signal(3 * kN + 1000);
  for (std::size_t i = 0; i < signal.size(); ++i)
    signal[i] = static_cast<float>(0.5 * std::sin(0.01 * double(i) * double(i % 97)));
  SpectrumProcessor whole;
  whole.process(signal.data(), signal.size());
  ASSERT_EQ(whole.analysisCount(), 3u);
  // 512 divides 4096, but 333 does not: after 12 blocks 3996 samples are in, so the first analysis
  // ends 100 samples into the 13th block and its other 233 samples must open the next one.
  for (std::size_t block : {1u, 512u, 333u, 4095u}) {
    SpectrumProcessor cut;
    for (std::size_t i = 0; i < signal.size(); i += block)
      cut.process(signal.data() + i, std::min(block, signal.size() - i));
    EXPECT_EQ(cut.analysisCount(), 3u) << block;
    EXPECT_EQ(latest(cut), latest(whole)) << block;
  }
}

TEST(SpectrumProcessor, FullScaleSineAtABinCentreSettlesAtItsLevel) {
  SpectrumProcessor s;
  const std::size_t bin = 100;
  const auto sine = sineAtBin(bin, kN);
  // Smoothing starts at -160 dB, so the level needs many blocks to settle. With the factor 0.85
  // that the silence test below checks, 120 blocks leave about 3e-9 of the initial gap.
  for (int block = 0; block < 120; ++block) s.process(sine.data(), sine.size());
  const auto m = latest(s);
  // |X_k| = 0.8165 N / 2 at the bin, half that at its neighbours:
  // 10 log10(32 |X|^2 / N^2) = 7.27 dB and 1.25 dB.
  EXPECT_NEAR(m[bin], 10 * std::log10(8 * 0.8165 * 0.8165), 0.05);
  EXPECT_NEAR(m[bin], 7.27, 0.05);
  EXPECT_NEAR(m[bin - 1], 10 * std::log10(2 * 0.8165 * 0.8165), 0.05);
  EXPECT_NEAR(m[bin + 1], 10 * std::log10(2 * 0.8165 * 0.8165), 0.05);
  EXPECT_LT(m[bin + 5], -100.0f);  // outside the Hann main lobe
}

TEST(SpectrumProcessor, SilenceDecaysByTheSmoothingFormula) {
  SpectrumProcessor s;
  const auto sine = sineAtBin(200, kN);
  for (int block = 0; block < 150; ++block) s.process(sine.data(), sine.size());
  const float level = latest(s)[200];
  const std::vector<float> silence(kN, 0.0f);
  for (int n = 1; n <= 10; ++n) {
    s.process(silence.data(), silence.size());
    // The smoothing works on dB values, and silence counts as -160. From a level of 7.27 the first
    // silent block gives -160 + 167.27 * 0.85 = -17.82, the second about -39.15.
    const double expected = -160.0 + (level + 160.0) * std::pow(0.85, n);
    ASSERT_NEAR(latest(s)[200], expected, 1e-3) << n;
  }
  // Starting at the floor, silence must stay there exactly, with no infinity from the logarithm of
  // zero.
  SpectrumProcessor quiet;
  quiet.process(silence.data(), silence.size());
  EXPECT_EQ(latest(quiet), std::vector<float>(kBins, -160.0f));
}

TEST(SpectrumProcessor, NonFiniteBlocksAreSkippedAndLevelsStayInRange) {
  SpectrumProcessor s;
  auto sine = sineAtBin(10, kN);
  s.process(sine.data(), sine.size());
  const auto before = latest(s);
  // One bad sample discards the whole block: neither the spectrum nor the count moves. Had it
  // entered the smoothing, a NaN would stay in the levels for good.
  for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    auto poisoned = sine;
    poisoned[1234] = bad;
    s.process(poisoned.data(), poisoned.size());
    EXPECT_EQ(latest(s), before);
  }
  EXPECT_EQ(s.analysisCount(), 1u);

  // Far beyond full scale, and huge enough to overflow the power.
  for (float amplitude : {1e6f, 3e38f}) {
    // 3e38 is just below the largest float, so its square no longer fits in one. The levels must
    // still end up finite and within the range.
    SpectrumProcessor loud;
    const auto big = sineAtBin(10, kN, amplitude);
    for (int block = 0; block < 200; ++block) loud.process(big.data(), big.size());
    for (float m : latest(loud)) {
      ASSERT_TRUE(std::isfinite(m));
      ASSERT_GE(m, -160.0f);
      ASSERT_LE(m, 60.0f);
    }
  }
}

TEST(SpectrumProcessor, TakeLatestSaysWhetherANewSpectrumArrived) {
  SpectrumProcessor s;
  std::vector<float> out;
  EXPECT_FALSE(s.takeLatest(out));
  const std::vector<float> block(kN, 0.1f);
  s.process(block.data(), block.size());
  EXPECT_TRUE(s.takeLatest(out));
  EXPECT_FALSE(s.takeLatest(out));
  EXPECT_GT(out[0], -160.0f);
}

// An impulse at the block's centre has the same level in every bin but the
// first, so a spectrum mixed from two analyses would show as uneven bins.
TEST(SpectrumProcessor, MainThreadOnlyEverSeesWholeSpectra) {
  SpectrumProcessor s;
  std::atomic<bool> done{false};
  std::thread render([&] {
    std::vector<float> block(kN, 0.0f);
    for (int i = 0; i < 400; ++i) {
      // The two impulses are 80 dB apart, so consecutive spectra differ by far more than the 0.01
      // dB allowed between the bins of one spectrum.
      block[kN / 2] = (i % 2) ? 1.0f : 1e-4f;
      s.process(block.data(), block.size());
    }
    done = true;
  });
  std::vector<float> out;
  int checked = 0;
  // The second condition covers a render thread that finishes before the first look: its last
  // spectrum is still waiting, so at least one gets checked.
  while (!done.load() || checked == 0) {
    if (!s.takeLatest(out)) continue;
    ++checked;
    // Bin 1 is the reference, and the comparison begins at 2 because bin 0 has a different level.
    for (std::size_t k = 2; k < kBins; ++k) ASSERT_NEAR(out[k], out[1], 0.01) << k;
  }
  render.join();
  EXPECT_GT(checked, 0);
}

}  // namespace
}  // namespace pelorin::audio
