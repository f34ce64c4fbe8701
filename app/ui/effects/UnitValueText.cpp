#include "UnitValueText.h"

#include <cmath>
#include <string_view>

#include "NumberFormat.h"

namespace pelorin::ui {
namespace {

// Units whose decimals follow the value itself: 16201 Hz but 4.80 Hz.
bool followsValue(std::string_view unit) {
  for (std::string_view u : {"Hz", "kHz", "MHz", "ms", "s", "min"})
    if (unit == u) return true;
  return false;
}

int decimalsFor(double size) {
  size = std::fabs(size);
  return !std::isfinite(size) || size >= 100 ? 0 : size >= 10 ? 1 : size >= 1 ? 2 : 3;
}

}  // namespace

std::string unitValueText(const units::ParameterInfo& info, double value) {
  if (std::isnan(value)) return "—";
  int decimals = 0;
  if (!info.integer) {
    const double span = double(info.maximum) - info.minimum;
    decimals = info.unit == "dB" ? 1 : decimalsFor(followsValue(info.unit) || !std::isfinite(span) ? value : span);
  }
  // No "-0.0": a value that rounds to zero reads as zero.
  const double scale = std::pow(10.0, decimals);
  if (std::round(value * scale) == 0) value = 0;
  std::string text = formatNumber("%." + std::to_string(decimals) + "f", value);
  if (!info.unit.empty()) text += " " + info.unit;
  return text;
}

}  // namespace pelorin::ui
