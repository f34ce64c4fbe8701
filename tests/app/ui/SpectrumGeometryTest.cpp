// The spectrum curve's points: interpolation between bins, the point count,
// the smoothing window, the level clamps and the inputs that give no curve.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "SpectrumGeometry.h"

namespace pelorin::ui {
namespace {


// Magnitude k = k / 100 dB below zero: each bin tells its own index.
std::vector<float> rampMagnitudes(std::size_t count = 2048) {
  std::vector<float> m(count);
  for (std::size_t k = 0; k < count; ++k) m[k] = -static_cast<float>(k) / 100.0f;
  return m;
}

TEST(SpectrumGeometry, FirstAndLastPointsInterpolateTheirBins) {
  // 48000 Hz over 2048 magnitudes: 11.71875 Hz a bin. 20 Hz is bin 1.70667
  // (magnitudes 1 and 2 at 0.29333 / 0.70667); 20 kHz is bin 1706.67.
  std::vector<float> m(2048, -50.0f);
  m[1] = -10.0f;
  m[2] = -40.0f;
  m[1706] = 0.0f;
  m[1707] = -30.0f;
  const auto levels = spectrumLevels(m, 48000, 64, {});
  ASSERT_EQ(levels.size(), 64u);
  EXPECT_NEAR(levels.front(), 0.29333 * -10 + 0.70667 * -40, 1e-3);
  EXPECT_NEAR(levels.back(), 0.33333 * 0 + 0.66667 * -30, 1e-2);
}

TEST(SpectrumGeometry, PointCount) {
  const std::pair<double, int> cases[] = {{50, 64}, {95.9, 64}, {96, 64}, {97.5, 65}, {300, 200}, {1100, 733}};
  for (auto [width, n] : cases) EXPECT_EQ(spectrumPointCount(width), n) << width;
  EXPECT_EQ(spectrumCurve(rampMagnitudes(), 48000, 50, 100, {}).size(), 64u);
}

TEST(SpectrumGeometry, SmoothingStartsAt160Points) {
  // Alternate bins between two levels so that unsmoothed points differ.
  std::vector<float> m(2048);
  for (std::size_t k = 0; k < m.size(); ++k) m[k] = (k % 2) ? -10.0f : -50.0f;
  const LevelAxis axis;
  const double h = 100;
  // 239.9 points give trunc(159.93) = 159 points: unsmoothed.
  const auto raw = spectrumLevels(m, 48000, 159, axis);
  const auto plain = spectrumCurve(m, 48000, 239.9, h, axis);
  ASSERT_EQ(plain.size(), 159u);
  for (std::size_t j = 0; j < plain.size(); ++j) EXPECT_DOUBLE_EQ(plain[j].y(), spectrumY(raw[j], axis, h));
  // 240 points give 160 points and w = 2: 3-, 4- and 5-value means.
  const auto raw160 = spectrumLevels(m, 48000, 160, axis);
  const auto smooth = smoothSpectrumLevels(raw160);
  ASSERT_EQ(smooth.size(), 160u);
  EXPECT_DOUBLE_EQ(smooth[0], (raw160[0] + raw160[1] + raw160[2]) / 3);
  EXPECT_DOUBLE_EQ(smooth[1], (raw160[0] + raw160[1] + raw160[2] + raw160[3]) / 4);
  EXPECT_DOUBLE_EQ(smooth[80], (raw160[78] + raw160[79] + raw160[80] + raw160[81] + raw160[82]) / 5);
  EXPECT_DOUBLE_EQ(smooth[159], (raw160[157] + raw160[158] + raw160[159]) / 3);
  const auto curve = spectrumCurve(m, 48000, 240, h, axis);
  ASSERT_EQ(curve.size(), 160u);
  EXPECT_DOUBLE_EQ(curve[80].y(), spectrumY(smooth[80], axis, h));
  EXPECT_DOUBLE_EQ(curve.front().x(), 0);
  EXPECT_DOUBLE_EQ(curve.back().x(), 240);
}

TEST(SpectrumGeometry, LevelsClampToTheAxisAndNaNLiesOnTheFloor) {
  const LevelAxis axis;  // -60 ... +6
  const double h = 300;
  EXPECT_DOUBLE_EQ(spectrumY(12, axis, h), 0);
  EXPECT_DOUBLE_EQ(spectrumY(6, axis, h), 0);
  EXPECT_DOUBLE_EQ(spectrumY(-160, axis, h), h);
  EXPECT_DOUBLE_EQ(spectrumY(std::numeric_limits<double>::quiet_NaN(), axis, h), h);
  EXPECT_NEAR(spectrumY(0, axis, h), (6.0 / 66.0) * h, 1e-4);
  std::vector<float> m(2048, std::numeric_limits<float>::quiet_NaN());
  for (const QPointF& p : spectrumCurve(m, 48000, 300, h, axis)) EXPECT_DOUBLE_EQ(p.y(), h);
  std::vector<float> loud(2048, 20.0f);
  for (const QPointF& p : spectrumCurve(loud, 48000, 300, h, axis)) EXPECT_DOUBLE_EQ(p.y(), 0);
}

TEST(SpectrumGeometry, FrequenciesPastTheLastBinTakeTheLastMagnitude) {
  auto m = rampMagnitudes(64);
  const auto levels = spectrumLevels(m, 8000, 64, {-60, 6});  // bins end at 4 kHz
  EXPECT_FLOAT_EQ(static_cast<float>(levels.back()), m.back());
  EXPECT_FLOAT_EQ(static_cast<float>(levels[60]), m.back());
}

TEST(SpectrumGeometry, NoCurveForUnusableInputs) {
  const auto m = rampMagnitudes();
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_TRUE(spectrumCurve(std::vector<float>{-10.0f}, 48000, 300, 100, {}).empty());
  EXPECT_TRUE(spectrumCurve({}, 48000, 300, 100, {}).empty());
  for (double rate : {0.0, -48000.0, std::numeric_limits<double>::quiet_NaN(), inf}) EXPECT_TRUE(spectrumCurve(m, rate, 300, 100, {}).empty()) << rate;
  for (double w : {0.0, -5.0, std::numeric_limits<double>::quiet_NaN(), inf}) EXPECT_TRUE(spectrumCurve(m, 48000, w, 100, {}).empty()) << w;
  for (double h : {0.0, std::numeric_limits<double>::quiet_NaN(), inf}) EXPECT_TRUE(spectrumCurve(m, 48000, 300, h, {}).empty()) << h;
  // A tiny rate puts every point far past the last bin without overflowing.
  EXPECT_EQ(spectrumCurve(m, 1e-300, 300, 100, {}).size(), 200u);
}

TEST(SpectrumGeometry, FrequencyAxis) {
  EXPECT_DOUBLE_EQ(spectrumX(20, 900), 0);
  EXPECT_DOUBLE_EQ(spectrumX(5, 900), 0);
  EXPECT_NEAR(spectrumX(20000, 900), 900, 1e-9);
  EXPECT_NEAR(spectrumX(200, 900), 300, 1e-9);
}

}  // namespace
}  // namespace pelorin::ui
