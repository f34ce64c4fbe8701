#include "Loudness.h"

#include <ebur128.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "TestSignals.h"

namespace veltrum {
namespace {

using Channels = std::vector<std::vector<float>>;

// Integrated loudness from libebur128, an independent meter.
double reference_lufs(const Channels& channels, std::uint32_t rate) {
  const std::size_t count = std::min<std::size_t>(channels.size(), 2);
  ebur128_state* meter = ebur128_init(static_cast<unsigned>(count), rate, EBUR128_MODE_I);
  std::vector<float> interleaved(count * channels[0].size());
  for (std::size_t i = 0; i < channels[0].size(); ++i)
    for (std::size_t c = 0; c < count; ++c) interleaved[i * count + c] = channels[c][i];
  ebur128_add_frames_float(meter, interleaved.data(), channels[0].size());
  double lufs = 0;
  ebur128_loudness_global(meter, &lufs);
  ebur128_destroy(&meter);
  return lufs;
}

std::vector<float> concat(std::vector<float> a, const std::vector<float>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

double gain_db(double hz) {
  const auto in = test::sine(hz, 0.5, 1.0, 48000);
  const auto out = k_weight(in);
  double pin = 0, pout = 0;
  for (std::size_t i = 24000; i < in.size(); ++i) {  // past the filters' settling
    pin += double(in[i]) * in[i];
    pout += double(out[i]) * out[i];
  }
  return 10 * std::log10(pout / pin);
}

TEST(KWeight, ShelfAndHighPassResponse) {
  struct Case {
    double hz, db, tolerance;
  } cases[] = {{1000, 0.69, 0.05}, {10000, 4.0, 0.1}, {20, -13.2, 0.5}};
  for (const auto& c : cases) EXPECT_NEAR(gain_db(c.hz), c.db, c.tolerance) << c.hz;
  const auto step = k_weight(std::vector<float>(48000, 1.0f));
  ASSERT_EQ(step.size(), 48000u);
  EXPECT_NEAR(step.back(), 0.0f, 1e-3f);  // the high-pass removes a constant
}

// Inputs at other rates than 48 kHz go through linear interpolation first,
// which the standard does not do; at 44.1 and 96 kHz a 1 kHz tone loses too
// little for it to show.
TEST(IntegratedLoudness, MatchesAnIndependentMeter) {
  struct Case {
    const char* name;
    Channels channels;
    std::uint32_t rate;
  };
  const auto loud = test::sine(1000, 0.5, 10, 48000), quiet = test::sine(1000, 0.005, 10, 48000);
  const auto faint = test::sine(1000, 0.0001, 10, 48000);  // below the absolute gate
  const Case cases[] = {
      {"full scale", {test::sine(1000, 1.0, 5, 48000), test::sine(1000, 1.0, 5, 48000)}, 48000},
      {"-6 dB", {test::sine(1000, 0.5, 5, 48000), test::sine(1000, 0.5, 5, 48000)}, 48000},
      {"-20 dB", {test::sine(1000, 0.1, 5, 48000), test::sine(1000, 0.1, 5, 48000)}, 48000},
      {"-40 dB", {test::sine(1000, 0.01, 5, 48000), test::sine(1000, 0.01, 5, 48000)}, 48000},
      {"-50 dB mono", {test::sine(1000, 0.00316, 5, 48000)}, 48000},
      {"pink noise", {test::pink_noise(0.3, 10, 48000, 1), test::pink_noise(0.3, 10, 48000, 2)}, 48000},
      {"two levels", {concat(loud, quiet), concat(loud, quiet)}, 48000},
      {"three levels", {concat(concat(quiet, loud), faint), concat(concat(quiet, loud), faint)}, 48000},
      {"44.1 kHz", {test::sine(1000, 0.5, 5, 44100), test::sine(1000, 0.5, 5, 44100)}, 44100},
      {"96 kHz", {test::sine(1000, 0.5, 5, 96000), test::sine(1000, 0.5, 5, 96000)}, 96000},
  };
  for (const auto& c : cases) {
    const auto lufs = integrated_loudness(c.channels, c.rate);
    ASSERT_TRUE(lufs) << c.name;
    EXPECT_NEAR(*lufs, reference_lufs(c.channels, c.rate), 0.1) << c.name;
  }
}

TEST(IntegratedLoudness, SineLevelsAndChannelCounts) {
  const auto full = test::sine(1000, 1.0, 5, 48000), half = test::sine(1000, 0.5, 5, 48000);
  EXPECT_NEAR(*integrated_loudness({full, full}, 48000), 0.0, 0.05);
  EXPECT_NEAR(*integrated_loudness({half, half}, 48000), -6.02, 0.05);
  // One channel alone is 3.01 LU quieter than the same signal on both sides.
  EXPECT_NEAR(*integrated_loudness({half, half}, 48000) - *integrated_loudness({half}, 48000), 3.01, 0.01);
  // Only the first two channels count.
  const Channels six{half, half, full, full, full, full};
  EXPECT_EQ(integrated_loudness(six, 48000), integrated_loudness({half, half}, 48000));
  // The relative gate drops a passage 40 dB down, which would otherwise pull
  // the reading about 3 LU lower; only the blocks across the change count.
  const auto two = concat(half, test::sine(1000, 0.005, 5, 48000));
  EXPECT_NEAR(*integrated_loudness({two, two}, 48000), -6.02, 0.2);
}

TEST(IntegratedLoudness, AbsentCases) {
  const auto tone = test::sine(1000, 0.5, 1, 48000);
  const std::vector<float> b(tone.begin(), tone.begin() + 19200), s(tone.begin(), tone.begin() + 19199);
  EXPECT_TRUE(integrated_loudness({b}, 48000));
  EXPECT_FALSE(integrated_loudness({s}, 48000));  // under one 400 ms block
  EXPECT_FALSE(integrated_loudness({b, s}, 48000));  // the shortest channel decides
  const auto tone44 = test::sine(1000, 0.5, 1, 44100);
  EXPECT_TRUE(integrated_loudness({{tone44.begin(), tone44.begin() + 17640}}, 44100));  // 19200 at 48 kHz
  EXPECT_FALSE(integrated_loudness({{tone44.begin(), tone44.begin() + 17639}}, 44100));

  EXPECT_FALSE(integrated_loudness({}, 48000));
  EXPECT_FALSE(integrated_loudness({std::vector<float>(96000, 0.0f)}, 48000));  // silence
  EXPECT_FALSE(integrated_loudness({test::sine(1000, 0.0001, 2, 48000)}, 48000));  // below -70 LUFS
  EXPECT_FALSE(integrated_loudness({tone}, 0));  // no time base

  // A value that is not a number poisons the filters from there on: no block
  // can be measured, and the result says so instead of carrying the NaN.
  auto poisoned = tone;
  poisoned[0] = std::numeric_limits<float>::quiet_NaN();
  EXPECT_FALSE(integrated_loudness({poisoned, tone}, 48000));
  poisoned[0] = std::numeric_limits<float>::infinity();
  EXPECT_FALSE(integrated_loudness({poisoned}, 48000));
}

}  // namespace
}  // namespace veltrum
