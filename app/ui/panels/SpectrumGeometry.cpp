/*
 * Turns evenly spaced frequency bins into drawable points: sample the bins at logarithmically
 * spaced frequencies, average neighbouring samples when there are enough of them, then map each
 * level to a y. spectrumCurve runs that chain; spectrumX and spectrumY also work alone, so other
 * drawing can share the curve's mapping. Nothing here keeps state, and unusable input travels down
 * the chain as an empty vector.
 */
#include "SpectrumGeometry.h"

#include <algorithm>
#include <cmath>

namespace pelorin::ui {
namespace {

float clampLevel(float value, LevelAxis axis) {
  // Written so that NaN fails the first test and lands on the floor.
  float c = value > axis.minDB ? value : axis.minDB;
  return std::min(c, axis.maxDB);
}

bool positiveFinite(double v) { return std::isfinite(v) && v > 0; }

}  // namespace

double spectrumX(double hertz, double width) {
  // Three decades span the width: at width 300, 200 Hz is one decade above 20 Hz and lands at x =
  // 100. Frequencies above 20 kHz are not limited and fall beyond the right edge.
  return (std::log10(std::max(hertz, 20.0)) - kLog10Of20) / 3.0 * width;
}

double spectrumY(double level, LevelAxis axis, double height) {
  const float c = clampLevel(static_cast<float>(level), axis);
  // Flipped because y grows downwards. On a -60 to 6 axis, -27 gives 1 - 33/66 = 0.5, half the
  // height. The two ends must differ, as their distance is the divisor.
  const float fraction = 1.0f - (c - axis.minDB) / (axis.maxDB - axis.minDB);
  return static_cast<double>(fraction) * height;
}

int spectrumPointCount(double width) {
  // A width of 300 gives 200 points; 90 gives 60, raised to 64. Limiting the value while it is
  // still a double keeps the cast to int in range.
  const double perPoint = std::isfinite(width) ? std::trunc(width / 1.5) : 0;
  return static_cast<int>(std::clamp(perPoint, 64.0, 1e6));
}

std::vector<double> spectrumLevels(std::span<const float> magnitudes, double sampleRate, int n, LevelAxis axis) {
  std::vector<double> levels;
  const std::size_t m = magnitudes.size();
  if (m < 2 || n < 2 || !positiveFinite(sampleRate)) return levels;
  levels.reserve(static_cast<std::size_t>(n));
  // The m bins share 0 Hz to half the sample rate: 1024 bins at 48000 Hz are 23.4375 Hz apart, so
  // 1000 Hz falls at b = 42.67, between bins 42 and 43.
  const double binWidth = sampleRate / (2.0 * static_cast<double>(m));
  const double last = static_cast<double>(m - 1);
  for (int i = 0; i < n; ++i) {
    const double f = std::pow(10.0, kLog10Of20 + 3.0 * i / (n - 1));
    const double b = f / binWidth;
    const double k = std::trunc(b);
    // Past the last bin both indices stop there, so the two weights add up to that bin's own level
    // and the curve runs on flat instead of reading out of bounds.
    const auto lo = static_cast<std::size_t>(std::min(k, last));
    const auto hi = static_cast<std::size_t>(std::min(k + 1, last));
    const float t = static_cast<float>(b - k);
    const float value = (1.0f - t) * magnitudes[lo] + t * magnitudes[hi];
    levels.push_back(clampLevel(value, axis));
  }
  return levels;
}

std::vector<double> smoothSpectrumLevels(const std::vector<double>& levels) {
  const int n = static_cast<int>(levels.size());
  if (n < 160) return levels;
  const int w = n / 80;
  std::vector<double> smoothed(levels.size());
  for (int j = 0; j < n; ++j) {
    // Near the ends the window shrinks and the sum is divided by what it really holds: with n =
    // 160 and w = 2, point 0 averages three levels and a middle point five.
    const int from = std::max(0, j - w), to = std::min(n - 1, j + w);
    double sum = 0;
    for (int i = from; i <= to; ++i) sum += levels[static_cast<std::size_t>(i)];
    smoothed[static_cast<std::size_t>(j)] = sum / (to - from + 1);
  }
  return smoothed;
}

std::vector<QPointF> spectrumCurve(std::span<const float> magnitudes, double sampleRate, double width, double height,
                                   LevelAxis axis) {
  std::vector<QPointF> points;
  if (!positiveFinite(width) || !positiveFinite(height)) return points;
  const int n = spectrumPointCount(width);
  const std::vector<double> levels =
      std::trunc(width / 1.5) >= 160 ? smoothSpectrumLevels(spectrumLevels(magnitudes, sampleRate, n, axis))
                                     : spectrumLevels(magnitudes, sampleRate, n, axis);
  if (levels.size() < 2) return points;
  points.reserve(levels.size());
  for (std::size_t j = 0; j < levels.size(); ++j) {
    // Even spacing by index matches the logarithmic sampling in spectrumLevels, so each point sits
    // where spectrumX would put its frequency.
    const double x = static_cast<double>(j) / static_cast<double>(levels.size() - 1) * width;
    points.emplace_back(x, spectrumY(levels[j], axis, height));
  }
  return points;
}

}  // namespace pelorin::ui
