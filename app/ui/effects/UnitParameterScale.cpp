/*
 * Turns a port's described range into slider ends that can be worked with, then converts between
 * value and position with a matching pair of linear or logarithmic formulas, so one undoes the
 * other except where clamping or whole-number rounding steps in.
 */
#include "UnitParameterScale.h"

#include <algorithm>
#include <cmath>

namespace pelorin::ui {
namespace {

// Above this many whole values a slider snapping to each is no help.
constexpr double kMostSteps = 100;

}  // namespace

UnitParameterScale UnitParameterScale::of(const units::ParameterInfo& info) {
  UnitParameterScale scale;
  float lo = info.minimum, hi = info.maximum;
  if (!std::isfinite(lo)) lo = std::min(info.defaultValue, 0.0f);
  if (!std::isfinite(hi)) hi = std::max(info.defaultValue, lo + 1.0f);
  // A range of 5 to 5 becomes 5 to 6, which keeps position() from dividing by zero.
  if (!(hi > lo)) hi = lo + 1.0f;
  scale.low = lo;
  scale.high = hi;
  scale.logarithmic = info.logarithmic && lo > 0;
  scale.wholeSteps = info.integer;
  return scale;
}

double UnitParameterScale::position(double value) const {
  if (std::isnan(value)) return 0;
  value = std::clamp<double>(value, low, high);
  const double p = logarithmic ? std::log(value / low) / std::log(double(high) / low) : (value - low) / (high - low);
  return std::clamp(p, 0.0, 1.0);
}

double UnitParameterScale::value(double position) const {
  const double p = std::clamp(std::isnan(position) ? 0.0 : position, 0.0, 1.0);
  double v = logarithmic ? low * std::pow(double(high) / low, p) : low + p * (high - low);
  if (wholeSteps) v = std::round(v);
  return std::clamp<double>(v, low, high);
}

double UnitParameterScale::step() const {
  if (!wholeSteps || logarithmic) return 0;
  // A port from 1 to 4 spans 3 and snaps by 1/3; one spanning 200 moves freely.
  const double span = double(high) - low;
  return span >= 1 && span <= kMostSteps ? 1.0 / span : 0;
}

}  // namespace pelorin::ui
