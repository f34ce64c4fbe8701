#pragma once
// Decimal texts of the engine's 32-bit float results.
#include <string>

namespace veltrum::cli {

// JSON number: null when not finite; otherwise the shortest text that reads
// back as the same double. A whole number keeps one decimal ("120.0"); a
// decimal exponent outside -5..15 is written in exponent form ("1e-7",
// "1.5e+16"). The protocol's floats are widened to double first, so their
// text shows the digits of their 32-bit rounding.
std::string json_number_text(double value);

// Shortest text that reads back as the same float, never in exponent form,
// without a decimal point for whole numbers ("120", "0.1").
std::string shortest_float_text(float value);

// Rounded to `decimals` from the float's exact value, an exact tie going to
// the even digit ("12.5" with 0 decimals is "12").
std::string fixed_float_text(float value, int decimals);

}  // namespace veltrum::cli
