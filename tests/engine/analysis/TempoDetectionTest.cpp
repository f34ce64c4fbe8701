#include "TempoDetection.h"

#include <gtest/gtest.h>

#include <limits>

#include "TestSignals.h"

namespace veltrum {
namespace {

// A click every L hops of 512 samples at 22050 Hz can only read as
// round(2583.984375 / L) beats per minute.
TEST(DetectTempo, ClickTrainsLandOnTheLagGrid) {
  struct Case {
    double hops;
    float bpm;
  } cases[] = {{12, 215}, {13, 199}, {20, 129}, {21, 123}, {30, 86}, {43, 60}, {44, 59}};
  for (const auto& c : cases) {
    const auto bpm = detect_tempo(test::clicks(c.hops * 512, 12.0, 22050), 22050);
    ASSERT_TRUE(bpm) << c.hops;
    EXPECT_EQ(*bpm, c.bpm) << c.hops;
  }
}

TEST(DetectTempo, OtherRatesAreConvertedFirst) {
  const double period_s = 20.0 * 512 / 22050;  // 129 BPM on the grid
  for (std::uint32_t rate : {8000u, 44100u, 48000u, 96000u}) {
    const auto bpm = detect_tempo(test::clicks(period_s * rate, 12.0, rate), rate);
    ASSERT_TRUE(bpm) << rate;
    EXPECT_EQ(*bpm, 129.0f) << rate;
  }
}

TEST(DetectTempo, AbsentWithoutEnoughSignalOrRhythm) {
  // Clicks at 900 rise between frames 0 and 1, so lag 12 sees a pair of rises.
  const auto train = test::clicks(12 * 512, 4.0, 22050, 900);
  EXPECT_FALSE(detect_tempo({train.begin(), train.begin() + 4095}, 22050));
  EXPECT_FALSE(detect_tempo({train.begin(), train.begin() + 7679}, 22050));  // 13 frames: 12 flux values
  EXPECT_EQ(detect_tempo({train.begin(), train.begin() + 7680}, 22050), 215.0f);  // 14 frames, lag 12 only
  EXPECT_FALSE(detect_tempo(std::vector<float>(22050 * 5, 0.0f), 22050));  // silence: the flux is all 0
  EXPECT_FALSE(detect_tempo(std::vector<float>(22050 * 5, 0.25f), 22050));  // a constant: no change at all
  EXPECT_FALSE(detect_tempo(train, 0));
  EXPECT_FALSE(detect_tempo({}, 44100));
}

TEST(TempoFromFlux, RunningMaximumKeepsTheShorterLagOnTies) {
  std::vector<double> flux(50, 0.0);
  // Spikes whose pairwise distances (12, 13, 17, 29, 30, 42) each occur once:
  // lags 12 and 13 correlate equally, and 12 comes first.
  for (std::size_t at : {0, 13, 30, 42}) flux[at] = 1.0;
  EXPECT_EQ(tempo_from_flux(flux), 215.0f);

  std::vector<double> pair(50, 0.0);
  pair[3] = pair[16] = 1.0;  // one distance of 13 frames
  EXPECT_EQ(tempo_from_flux(pair), 199.0f);
}

TEST(TempoFromFlux, AbsentCases) {
  std::vector<double> twelve(12, 0.0);
  twelve[0] = 1.0;
  EXPECT_FALSE(tempo_from_flux(twelve));               // n - 1 < 12
  EXPECT_FALSE(tempo_from_flux(std::vector<double>(40, 3.0)));  // flat after the mean is taken off
  std::vector<double> spikes(60, 0.0);
  spikes[0] = spikes[20] = spikes[40] = 1.0;
  spikes[7] = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(tempo_from_flux(spikes));
  spikes[7] = std::numeric_limits<double>::infinity();
  EXPECT_FALSE(tempo_from_flux(spikes));
}

}  // namespace
}  // namespace veltrum
