#pragma once
// Where an effect unit's parameter sits on its slider. The slider runs from
// 0 to 1 over the parameter's range: evenly for a linear port, by equal
// ratios for a logarithmic one (1 kHz in the middle of 20 Hz to 20 kHz) when
// both ends are above zero; a whole-number port moves in whole steps.
#include "UnitTypes.h"

namespace pelorin::ui {

struct UnitParameterScale {
  float low = 0, high = 1;
  bool logarithmic = false;
  bool wholeSteps = false;

  // The port's range, or one around the default where it gives no finite bound.
  static UnitParameterScale of(const units::ParameterInfo& info);

  // 0 at the low end, 1 at the high end; values outside the range stop there.
  double position(double value) const;
  // The value at a position (clamped to 0..1), whole for a whole-number port.
  double value(double position) const;
  // The distance between two whole values on the slider, or 0 where the
  // slider moves freely (a linear port with many whole values, or a
  // logarithmic one, is rounded by value() instead).
  double step() const;
};

}  // namespace pelorin::ui
