#pragma once
// How an effect unit's parameter value reads beside its control: whole
// numbers for a whole-number port; otherwise as many decimals as the size
// calls for (of the value for frequencies and times, of the range for the
// rest; dB with one), then the unit's symbol.
#include <string>

#include "UnitTypes.h"

namespace pelorin::ui {

std::string unitValueText(const units::ParameterInfo& info, double value);

}  // namespace pelorin::ui
