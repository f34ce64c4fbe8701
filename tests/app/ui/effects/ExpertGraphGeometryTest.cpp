#include "ExpertGraphGeometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace pelorin::ui {
namespace {

constexpr double W = 1000, H = 480;

TEST(ExpertGraphGeometry, MappingsFollowTheAxesBothWays) {
  struct Case {
    double frequency, x;
  };
  const Case frequencies[] = {
      {20, 0},
      {20000, W},
      {std::sqrt(20.0 * 20000.0), W / 2},  // the geometric middle, about 632 Hz
      {10, 0},                              // below the axis: drawn at 20 Hz
      {200, W / 3},
      {40000, W * (1 + std::log10(2.0) / 3)},  // not clamped above
  };
  for (const auto& c : frequencies) {
    SCOPED_TRACE(c.frequency);
    EXPECT_NEAR(graphFrequencyToX(c.frequency, W), c.x, 1e-9);
    if (c.frequency >= 20) EXPECT_NEAR(graphXToFrequency(c.x, W), c.frequency, 1e-9 * c.frequency);
  }
  struct GainCase {
    double gain, y;
  };
  const GainCase gains[] = {{24, 0}, {-24, H}, {0, H / 2}, {12, H / 4}, {36, -H / 4}, {-48, 1.5 * H}};
  for (const auto& c : gains) {
    SCOPED_TRACE(c.gain);
    EXPECT_NEAR(graphGainToY(c.gain, H), c.y, 1e-9);
    EXPECT_NEAR(graphYToGain(c.y, H), c.gain, 1e-9);
  }
  const GraphAxes narrow{100, 1000, -6, 6};
  EXPECT_NEAR(graphFrequencyToX(316.22776601683796, W, narrow), W / 2, 1e-9);
  EXPECT_NEAR(graphGainToY(3, H, narrow), H / 4, 1e-9);
}

TEST(ExpertGraphGeometry, APointAsABandIsLimitedAndTakesTheGlobalGainOff) {
  struct Case {
    QPointF at;
    double globalGain, frequency, gain;
  };
  const Case cases[] = {
      {{W / 2, H / 2}, 0, std::sqrt(20.0 * 20000.0), 0},
      {{W / 2, H / 2}, 5, std::sqrt(20.0 * 20000.0), -5},  // vertical middle: 0 dB minus the global gain
      {{0, 1}, 12, 20, 24 - 0.1 - 12},                      // near the top with +12 dB global gain
      {{-50, -10}, 0, 20, 24},                              // past the left and top edges
      {{W + 50, H + 10}, 0, 20000, -24},                    // past the right and bottom edges
      {{W, 0}, -12, 20000, 24},                             // 36 dB above the global gain: stops at +24
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.at.x() << "," << c.at.y() << " global " << c.globalGain);
    const BandPoint band = bandAtPoint(c.at, W, H, c.globalGain);
    EXPECT_NEAR(band.frequency, c.frequency, 1e-6 * c.frequency);
    EXPECT_NEAR(band.gain, c.gain, 1e-9);
  }
}

TEST(ExpertGraphGeometry, SpectrumSkipsBinZeroOutsideBinsAndBinsCloserThanHalfAPoint) {
  std::vector<float> magnitudes(2048, -12.0f);
  const auto points = graphSpectrumPoints(magnitudes, 48000, 4096, W, H);
  ASSERT_FALSE(points.empty());
  // Bin 1 lies at 11.7 Hz, below the axis; bin 2 (23.4 Hz) is the first taken.
  EXPECT_NEAR(points.front().x(), graphFrequencyToX(2 * 48000.0 / 4096, W), 1e-9);
  for (std::size_t i = 1; i < points.size(); ++i) ASSERT_GE(points[i].x() - points[i - 1].x(), 0.5) << i;
  for (const auto& p : points) EXPECT_NEAR(p.y(), graphGainToY(-12, H), 1e-9);
  // Bins above 20 kHz (bin 1707 up) are never taken; at most about 2 x W points.
  EXPECT_LE(points.back().x(), W);
  EXPECT_LT(points.size(), std::size_t(2 * W));
  // Walk the bins by hand: the decimation keeps exactly the bins that are
  // 0.5 points or more right of the last one kept.
  std::size_t expected = 0;
  double last = -1;
  for (int i = 1; i < 2048; ++i) {
    const double f = i * 48000.0 / 4096;
    if (f < 20 || f > 20000) continue;
    const double x = graphFrequencyToX(f, W);
    if (x - last >= 0.5) {
      ++expected;
      last = x;
    }
  }
  EXPECT_EQ(points.size(), expected);
  EXPECT_LT(expected, 1706u);  // the top octaves crowd: many bins dropped
}

TEST(ExpertGraphGeometry, SpectrumLevelsAreLimitedToTheGraphAndEmptyInputDrawsNothing) {
  std::vector<float> silence(2048, -160.0f), loud(2048, 40.0f);
  for (const auto& p : graphSpectrumPoints(silence, 48000, 4096, W, H)) EXPECT_EQ(p.y(), H);
  for (const auto& p : graphSpectrumPoints(loud, 48000, 4096, W, H)) EXPECT_EQ(p.y(), 0);
  EXPECT_TRUE(graphSpectrumPoints({}, 48000, 4096, W, H).empty());
}

TEST(ExpertGraphGeometry, ResponseIsTheGlobalGainPlusOneBellPerActiveBand) {
  audio::BandConfig a;
  a.frequency = 1000;
  a.gain = 6;
  a.q = 1;
  audio::BandConfig b = a;
  b.frequency = 100;
  b.gain = -4;
  b.q = 2;
  b.filterType = audio::FilterType::lowPass;  // same bell whatever the type
  const std::vector<audio::BandConfig> bands{a, b};
  struct Case {
    double hertz, expected;
  };
  const Case cases[] = {
      {1000, 2 + 6 + -4 * std::exp(-0.5 * std::pow(std::log2(10.0) * 4, 2))},
      {2000, 2 + 6 * std::exp(-0.5 * 4) + -4 * std::exp(-0.5 * std::pow(std::log2(20.0) * 4, 2))},
      {100, 2 + -4 + 6 * std::exp(-0.5 * std::pow(std::log2(0.1) * 2, 2))},
  };
  for (const auto& c : cases) EXPECT_NEAR(graphResponse(bands, 2, c.hertz), c.expected, 1e-12) << c.hertz;
  auto bypassed = bands;
  bypassed[0].bypass = true;
  EXPECT_NEAR(graphResponse(bypassed, 2, 1000), cases[0].expected - 6, 1e-12);
}

TEST(ExpertGraphGeometry, CurveHasOnePointPerWholeXAndNoneWithoutBands) {
  audio::BandConfig band;
  band.gain = 12;
  const auto curve = graphResponseCurve({band}, 0, 300.7, H);
  ASSERT_EQ(curve.size(), 301u);  // x = 0 .. 300
  EXPECT_EQ(curve.front().x(), 0);
  EXPECT_EQ(curve.back().x(), 300);
  // The peak sits at 1 kHz, not clamped by the axis mapping.
  const double x1k = graphFrequencyToX(1000, 300.7);
  const auto& near = curve[std::size_t(std::lround(x1k))];
  EXPECT_NEAR(near.y(), graphGainToY(12, H), 0.5);
  EXPECT_TRUE(graphResponseCurve({}, 3, W, H).empty());
  // The global gain shifts the whole curve.
  const auto raised = graphResponseCurve({band}, 12, 300.7, H);
  for (std::size_t i = 0; i < curve.size(); ++i) EXPECT_NEAR(raised[i].y(), curve[i].y() - H / 4, 1e-9);
}

TEST(ExpertGraphGeometry, TooltipSitsAboveOrBelowAndStaysInside) {
  struct Case {
    double x, gain, dx, dy;
  };
  const Case cases[] = {
      {500, 3, 0, -30}, {500, -3, 0, 30}, {500, 0, 0, -30}, {10, 0, 36, -30},
      {46, 1, 0, -30},  {990, -1, -36, 30}, {954, 1, 0, -30},
  };
  for (const auto& c : cases) {
    const QPointF offset = tooltipOffset(c.x, c.gain, W);
    EXPECT_EQ(offset, QPointF(c.dx, c.dy)) << c.x << " " << c.gain;
  }
}

TEST(ExpertGraphGeometry, TextsOfFrequenciesAndFilterTypes) {
  const std::pair<double, const char*> texts[] = {
      {20, "20"}, {632.4, "632"}, {999, "999"}, {1000, "1.0k"}, {2500, "2.5k"}, {20000, "20.0k"}};
  for (const auto& [hertz, text] : texts) EXPECT_EQ(graphFrequencyText(hertz), text);
  const char* codes[] = {"PK", "LS", "HS", "LP", "HP", "BP", "NT"};
  for (std::size_t i = 0; i < audio::kAllFilterTypes.size(); ++i)
    EXPECT_EQ(filterTypeCode(audio::kAllFilterTypes[i]), codes[i]);
}

}  // namespace
}  // namespace pelorin::ui
