/*
 * Formats one number through a printf-style pattern chosen at run time. The pattern is parsed
 * first, and only one with exactly one supported conversion is rendered; otherwise the result is
 * an empty string. The text on either side is unescaped separately and joined to the number.
 */
#include "NumberFormat.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <limits>

namespace pelorin::ui {
namespace {

enum class Conversion { none, real, integer };

// For "%5ld" the spec becomes "%5lld" with begin 0 and end 4, the end being one past the
// conversion in the original pattern.
struct Parsed {
  Conversion kind = Conversion::none;
  std::string spec;  // the conversion with "ll" for whole numbers
  std::size_t begin = 0, end = 0;
};

// Finds the single conversion; "%%" is literal text.
Parsed parse(std::string_view format) {
  Parsed found;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') continue;
    if (i + 1 < format.size() && format[i + 1] == '%') {
      ++i;
      continue;
    }
    // A second conversion would need a second argument, so the whole pattern is refused.
    if (found.kind != Conversion::none) return {};
    std::size_t j = i + 1;
    while (j < format.size() && std::string_view("-+ #0").find(format[j]) != std::string_view::npos) ++j;
    while (j < format.size() && std::isdigit(static_cast<unsigned char>(format[j]))) ++j;
    if (j < format.size() && format[j] == '.') {
      ++j;
      while (j < format.size() && std::isdigit(static_cast<unsigned char>(format[j]))) ++j;
    }
    const std::string_view flags = format.substr(i, j - i);
    std::size_t length = 0;
    while (j + length < format.size() && format[j + length] == 'l' && length < 2) ++length;
    if (j + length >= format.size()) return {};
    const char c = format[j + length];
    // Anything else is refused, including "%s", "%lf" and a `*` width, so the spec matches the
    // type of the single value passed to snprintf.
    if (std::string_view("fFeEgG").find(c) != std::string_view::npos && length == 0) {
      found = {Conversion::real, std::string(flags) + c, i, j + 1};
    } else if ((c == 'd' || c == 'i')) {
      found = {Conversion::integer, std::string(flags) + "ll" + c, i, j + length + 1};
    } else {
      return {};
    }
    i = found.end - 1;
  }
  return found;
}

std::string render(const std::string& spec, auto value) {
  // The first call only measures. The buffer has one extra byte for snprintf's terminator, which
  // the final resize drops.
  const int size = std::snprintf(nullptr, 0, spec.c_str(), value);
  if (size < 0) return {};
  std::string out(static_cast<std::size_t>(size) + 1, '\0');
  std::snprintf(out.data(), out.size(), spec.c_str(), value);
  out.resize(static_cast<std::size_t>(size));
  return out;
}

// Literal text with "%%" read as "%".
std::string literal(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    out += text[i];
    // Skips the second sign of a pair, so "100%%" becomes "100%".
    if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == '%') ++i;
  }
  return out;
}

}  // namespace

long long truncateToInteger(double value) {
  if (std::isnan(value)) return 0;
  // 2^63 is exactly representable; anything at or past it does not fit.
  constexpr double kLimit = 9223372036854775808.0;
  // Casting a double outside the range is undefined, so such values saturate. -2^63 itself fits,
  // hence the strict comparison below; in range, the cast drops the fraction, -2.7 giving -2.
  if (value >= kLimit) return std::numeric_limits<long long>::max();
  if (value < -kLimit) return std::numeric_limits<long long>::min();
  return static_cast<long long>(value);
}

std::string formatNumber(std::string_view format, double value) {
  const Parsed parsed = parse(format);
  if (parsed.kind == Conversion::none) return {};
  const std::string number = parsed.kind == Conversion::real ? render(parsed.spec, value)
                                                             : render(parsed.spec, truncateToInteger(value));
  return literal(format.substr(0, parsed.begin)) + number + literal(format.substr(parsed.end));
}

std::string frequencyLabel(double hertz) {
  // 440 gives "440" and 1600 gives "2k", since thousands are rounded to whole numbers.
  return hertz >= 1000 ? formatNumber("%.0fk", hertz / 1000) : formatNumber("%.0f", hertz);
}

QString NumberFormat::number(const QString& format, double value) const {
  return QString::fromStdString(formatNumber(format.toStdString(), value));
}

QString NumberFormat::frequency(double hertz) const { return QString::fromStdString(frequencyLabel(hertz)); }

}  // namespace pelorin::ui
