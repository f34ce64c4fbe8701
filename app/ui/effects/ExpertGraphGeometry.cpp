/*
 * Maps frequency and gain to graph coordinates and back, and builds on these mappings to turn
 * pointer positions into bands and to lay out the spectrum and the response curve. The functions
 * keep no state, so results line up only when callers pass the same axes and size. The frequency
 * limits must be above 0 for the logarithm, and the two limits of an axis must differ because
 * their span is a divisor.
 */
#include "ExpertGraphGeometry.h"

#include <algorithm>
#include <cmath>

#include "NumberFormat.h"

namespace pelorin::ui {

double graphFrequencyToX(double hertz, double width, const GraphAxes& axes) {
  const double lo = std::log10(axes.minFreq), hi = std::log10(axes.maxFreq);
  // With the default axes (three decades) and a width of 300, 200 Hz lands at 100 and 2000 Hz at
  // 200. The max also keeps 0 and negative input out of the logarithm.
  return (std::log10(std::max(hertz, axes.minFreq)) - lo) / (hi - lo) * width;
}

double graphGainToY(double gain, double height, const GraphAxes& axes) {
  // y grows downwards, hence the 1 minus: at height 200 and the default axes, +24 dB is at 0, 0 dB
  // at 100 and -24 dB at 200.
  return (1.0 - (gain - axes.minGain) / (axes.maxGain - axes.minGain)) * height;
}

double graphXToFrequency(double x, double width, const GraphAxes& axes) {
  const double lo = std::log10(axes.minFreq), hi = std::log10(axes.maxFreq);
  return std::pow(10.0, lo + (hi - lo) * x / width);
}

double graphYToGain(double y, double height, const GraphAxes& axes) {
  return axes.minGain + (axes.maxGain - axes.minGain) * (1.0 - y / height);
}

BandPoint bandAtPoint(QPointF point, double width, double height, double globalGain, const GraphAxes& axes) {
  const double frequency = std::clamp(graphXToFrequency(point.x(), width, axes), axes.minFreq, axes.maxFreq);
  // Nodes are drawn with the global gain added, so it comes off before the limit: a pointer at +12
  // dB with a global gain of +3 gives a band gain of 9.
  const double gain = std::clamp(graphYToGain(point.y(), height, axes) - globalGain, axes.minGain, axes.maxGain);
  return {frequency, gain};
}

std::vector<QPointF> graphSpectrumPoints(std::span<const float> magnitudes, double sampleRate, int fftSize,
                                         double width, double height, const GraphAxes& axes) {
  std::vector<QPointF> points;
  if (magnitudes.empty() || fftSize <= 0) return points;
  const std::size_t binCount = std::min(magnitudes.size(), static_cast<std::size_t>(fftSize / 2));
  // Starting below 0 lets a first bin at x = 0 pass the distance test.
  double lastX = -1;
  for (std::size_t i = 1; i < binCount; ++i) {
    const double f = double(i) * sampleRate / fftSize;
    if (f < axes.minFreq || f > axes.maxFreq) continue;
    const double x = graphFrequencyToX(f, width, axes);
    // Bins crowd together towards high frequencies. At 48000 Hz, 4096 samples and a width of 600
    // they lie about 0.1 apart near 10 kHz, so roughly every fifth is kept.
    if (x - lastX < 0.5) continue;
    lastX = x;
    const double y = std::clamp(graphGainToY(magnitudes[i], height, axes), 0.0, height);
    points.emplace_back(x, y);
  }
  return points;
}

double graphResponse(const std::vector<audio::BandConfig>& bands, double globalGain, double hertz) {
  double r = globalGain;
  for (const auto& band : bands) {
    if (band.bypass) continue;
    // Distance from the band's centre in octaves, scaled by 2q. A +6 dB band at 1000 Hz with q 1
    // gives 2 at 2000 Hz, so it adds 6 x exp(-2), about 0.8 dB, there.
    const double octaves = std::log2(hertz / band.frequency) * 2.0 * band.q;
    r += band.gain * std::exp(-0.5 * octaves * octaves);
  }
  return r;
}

std::vector<QPointF> graphResponseCurve(const std::vector<audio::BandConfig>& bands, double globalGain, double width,
                                        double height, const GraphAxes& axes) {
  std::vector<QPointF> points;
  if (bands.empty() || !(width >= 0)) return points;
  const int last = static_cast<int>(width);
  points.reserve(static_cast<std::size_t>(last) + 1);
  for (int x = 0; x <= last; ++x) {
    const double f = graphXToFrequency(x, width, axes);
    points.emplace_back(x, graphGainToY(graphResponse(bands, globalGain, f), height, axes));
  }
  return points;
}

QPointF tooltipOffset(double nodeX, double bandGain, double width) {
  constexpr double kInset = 46;
  double dx = 0;
  // A node at x = 10 gets dx = 36. When the width is too small for both insets, the right edge
  // wins.
  if (nodeX > width - kInset) dx = width - kInset - nodeX;
  else if (nodeX < kInset) dx = kInset - nodeX;
  return {dx, bandGain >= 0 ? -30.0 : 30.0};
}

std::string graphFrequencyText(double hertz) {
  return hertz >= 1000 ? formatNumber("%.1fk", hertz / 1000) : formatNumber("%.0f", hertz);
}

std::string filterTypeCode(audio::FilterType type) {
  switch (type) {
    case audio::FilterType::peakingEQ: return "PK";
    case audio::FilterType::lowShelf: return "LS";
    case audio::FilterType::highShelf: return "HS";
    case audio::FilterType::lowPass: return "LP";
    case audio::FilterType::highPass: return "HP";
    case audio::FilterType::bandPass: return "BP";
    case audio::FilterType::notch: return "NT";
  }
  return "";
}

}  // namespace pelorin::ui
