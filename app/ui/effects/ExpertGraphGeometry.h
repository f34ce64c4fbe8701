#pragma once
// The expert equalizer graph's numbers, apart from any drawing: the
// logarithmic frequency axis and the linear gain axis in both directions,
// the spectrum's points (bins at least half a point apart), the approximate
// response curve (one bell per band), where a node's tooltip sits, and the
// graph's texts.
#include <QPointF>
#include <span>
#include <string>
#include <vector>

#include "BandConfig.h"

namespace pelorin::ui {

struct GraphAxes {
  double minFreq = 20;
  double maxFreq = 20000;
  double minGain = -24;
  double maxGain = 24;
};

// Frequencies below minFreq draw at minFreq; nothing is clamped at the top.
double graphFrequencyToX(double hertz, double width, const GraphAxes& axes = {});
double graphGainToY(double gain, double height, const GraphAxes& axes = {});
double graphXToFrequency(double x, double width, const GraphAxes& axes = {});
double graphYToGain(double y, double height, const GraphAxes& axes = {});

// A point of the graph as a band: the frequency limited to the axis and the
// gain (the global gain taken off) limited to the gain axis.
struct BandPoint {
  double frequency;
  double gain;
};
BandPoint bandAtPoint(QPointF point, double width, double height, double globalGain, const GraphAxes& axes = {});

// The spectrum's points: bins 1 .. binCount-1 inside the axis, each taken
// only when at least 0.5 points right of the last one taken; levels on the
// gain axis, limited to the graph's height.
std::vector<QPointF> graphSpectrumPoints(std::span<const float> magnitudes, double sampleRate, int fftSize,
                                         double width, double height, const GraphAxes& axes = {});

// The display response in dB at `hertz`: the global gain plus one bell per
// band that is not bypassed, whatever its filter type.
double graphResponse(const std::vector<audio::BandConfig>& bands, double globalGain, double hertz);
// One point per whole x from 0 to trunc(width); empty without bands.
std::vector<QPointF> graphResponseCurve(const std::vector<audio::BandConfig>& bands, double globalGain, double width,
                                        double height, const GraphAxes& axes = {});

// How far a node's tooltip is moved from the node's centre: 30 points above
// (gain >= 0) or below, and sideways so its centre stays 46 points inside.
QPointF tooltipOffset(double nodeX, double bandGain, double width);

// "%.1fk" of f / 1000 from 1000 Hz up, "%.0f" below.
std::string graphFrequencyText(double hertz);
// "PK", "LS", "HS", "LP", "HP", "BP", "NT".
std::string filterTypeCode(audio::FilterType type);

}  // namespace pelorin::ui
