#pragma once
// The spectrum view's geometry: the logarithmic frequency axis (20 Hz to
// 20 kHz over the width), the level axis (maxDB at the top, minDB at the
// bottom) and the curve's points sampled from the analyser's bins. Kept apart
// from the painting so the numbers can be checked on their own.
#include <QPointF>
#include <span>
#include <vector>

namespace pelorin::ui {

inline constexpr double kLog10Of20 = 1.3010299956639813;

struct LevelAxis {
  float minDB = -60;
  float maxDB = 6;
};

// x of a frequency; below 20 Hz draws at 20 Hz.
double spectrumX(double hertz, double width);
// y of a level, clamped to the axis; NaN lies on the bottom edge.
double spectrumY(double level, LevelAxis axis, double height);
// Number of curve points for a width: one per 1.5 points, at least 64.
int spectrumPointCount(double width);
// The level of each of n points, interpolated between neighbouring bins and
// clamped to the axis (NaN becomes minDB), before smoothing.
std::vector<double> spectrumLevels(std::span<const float> magnitudes, double sampleRate, int n, LevelAxis axis);
// Moving mean of half-width n / 80 over the unsmoothed levels, for n >= 160;
// shorter curves come back unchanged.
std::vector<double> smoothSpectrumLevels(const std::vector<double>& levels);
// The curve's points for a drawing area; empty (no curve) with fewer than two
// magnitudes, or a rate or size that is not finite or not positive.
std::vector<QPointF> spectrumCurve(std::span<const float> magnitudes, double sampleRate, double width, double height,
                                   LevelAxis axis);

}  // namespace pelorin::ui
