/*
 * Formats floating-point values as decimal text: for JSON, in the shortest form that reads back,
 * or with a set number of decimals. to_chars finds the shortest digits for the first two, and
 * json_number_text then places the decimal point itself, so that it alone decides between plain
 * and exponent form. Non-finite values are dealt with before any formatting.
 */
#include "NumberText.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace veltrum::cli {
namespace {

// "inf", "-inf" or "NaN" for a value that is not finite.
std::string non_finite_text(float value) {
  if (std::isnan(value)) return "NaN";
  return value < 0 ? "-inf" : "inf";
}

}  // namespace

std::string json_number_text(double value) {
  if (!std::isfinite(value)) return "null";
  char buffer[40];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific).ptr;
  // buffer holds "[-]d[.ddd]e±XX": split it into sign, digits and exponent.
  const std::string scientific(buffer, end);
  const std::size_t e = scientific.find('e');
  const bool negative = scientific[0] == '-';
  std::string digits;
  for (std::size_t i = negative ? 1 : 0; i < e; ++i)
    if (scientific[i] != '.') digits += scientific[i];
  const int exponent = std::atoi(scientific.c_str() + e + 1);

  std::string text = negative ? "-" : "";
  if (exponent < -5 || exponent > 15) {
    text += digits[0];
    if (digits.size() > 1) text += "." + digits.substr(1);
    text += exponent < 0 ? "e-" : "e+";
    text += std::to_string(std::abs(exponent));
    return text;
  }
  const int point = exponent + 1;  // digits before the decimal point
  const int count = static_cast<int>(digits.size());
  // 0.00012 comes as digits 12 and exponent -4, so point is -3 and three zeros go in front of the
  // digits.
  if (point <= 0) {
    text += "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
  } else if (point >= count) {
    // 120 has digits 12 and point 3, so one zero is added and the text is 120.0; zero has one
    // digit and point 1 and gives 0.0.
    text += digits + std::string(static_cast<std::size_t>(point - count), '0') + ".0";
  } else {
    text += digits.substr(0, static_cast<std::size_t>(point)) + "." +
            digits.substr(static_cast<std::size_t>(point));
  }
  return text;
}

std::string shortest_float_text(float value) {
  if (!std::isfinite(value)) return non_finite_text(value);
  // Fixed form can be long: the largest float takes 39 digits and the tiniest ones need over 40
  // decimals, which still fit.
  char buffer[64];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed).ptr;
  return std::string(buffer, end);
}

std::string fixed_float_text(float value, int decimals) {
  if (!std::isfinite(value)) return non_finite_text(value);
  // glibc's printf rounds the exact binary value, ties to even.
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, static_cast<double>(value));
  return buffer;
}

}  // namespace veltrum::cli
