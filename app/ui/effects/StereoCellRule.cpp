/*
 * Converts drags to gains and gains to bar heights, and forwards edits to the stereo equalizer.
 */
#include "StereoCellRule.h"

#include <algorithm>
#include <cmath>

#include "StereoEqualizer.h"

namespace pelorin::ui {

double stereoDragGain(double startGain, double dy, double barHeight) {
  // Dragging up 7 points on a 28-point bar from 0 dB gives +12 dB.
  return std::clamp(startGain + dy / barHeight * -48.0, -24.0, 24.0);
}

double stereoGainBarHeight(double gain, double barHeight) {
  return std::max(barHeight * 0.5 * std::fabs(gain) / 24.0, 1.5);
}

void StereoCellRule::setGain(QObject* stereoEQ, int index, int channel, double gain) {
  auto* stereo = qobject_cast<audio::StereoEqualizer*>(stereoEQ);
  // Only 0 to 2 may reach the enum cast.
  if (!stereo || channel < 0 || channel > 2) return;
  stereo->setGain(index, static_cast<audio::StereoChannel>(channel), gain);
}

}  // namespace pelorin::ui
