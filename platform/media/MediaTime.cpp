/*
 * Does arithmetic and comparison on rational times. Sums and differences bring both operands to
 * commonScale() through convertScale(), which may round, while comparison cross-multiplies and
 * does not; an invalid operand makes a sum or difference invalid.
 */
#include "MediaTime.h"

#include <cmath>
#include <limits>
#include <numeric>

namespace pelorin::media {

namespace {

__extension__ typedef __int128 Wide;

// Rounds to nearest, halves away from zero; den must be positive. 5 / 2 leaves q 2 and r 1, and 2
// * 1 >= 2 makes it 3; -5 / 2 gives -3.
std::int64_t roundedDiv(Wide num, Wide den) {
  const Wide q = num / den, r = num % den;
  Wide result = q;
  if (2 * (r < 0 ? -r : r) >= den) result += (num < 0) ? -1 : 1;
  return static_cast<std::int64_t>(result);
}

// 600 and 48000 give 48000; 90000 and 1000003 have a multiple beyond 32 bits, so the larger,
// 1000003, is used.
std::int32_t commonScale(std::int32_t a, std::int32_t b) {
  const std::int64_t l = std::lcm<std::int64_t>(a, b);
  if (l <= std::numeric_limits<std::int32_t>::max()) return static_cast<std::int32_t>(l);
  return std::max(a, b);
}

}  // namespace

MediaTime MediaTime::fromSeconds(double seconds, std::int32_t timescale) {
  if (timescale <= 0 || !std::isfinite(seconds)) return invalid();
  return {static_cast<std::int64_t>(std::llround(seconds * timescale)), timescale};
}

double MediaTime::seconds() const {
  if (!isValid()) return std::nan("");
  return static_cast<double>(value) / timescale;
}

MediaTime MediaTime::convertScale(std::int32_t newTimescale) const {
  if (!isValid() || newTimescale <= 0) return invalid();
  if (newTimescale == timescale) return *this;
  return {roundedDiv(static_cast<Wide>(value) * newTimescale, timescale), newTimescale};
}

MediaTime operator+(MediaTime a, MediaTime b) {
  if (!a.isValid() || !b.isValid()) return MediaTime::invalid();
  const std::int32_t scale = commonScale(a.timescale, b.timescale);
  return {a.convertScale(scale).value + b.convertScale(scale).value, scale};
}

MediaTime operator-(MediaTime a, MediaTime b) {
  if (!a.isValid() || !b.isValid()) return MediaTime::invalid();
  const std::int32_t scale = commonScale(a.timescale, b.timescale);
  return {a.convertScale(scale).value - b.convertScale(scale).value, scale};
}

std::strong_ordering operator<=>(MediaTime a, MediaTime b) {
  if (!a.isValid() || !b.isValid()) return a.isValid() <=> b.isValid();
  // Positive timescales keep the order under cross-multiplication, and 128 bits hold the products:
  // 1/2 and 300/600 both give 600, so they are equal.
  return static_cast<Wide>(a.value) * b.timescale <=> static_cast<Wide>(b.value) * a.timescale;
}

}  // namespace pelorin::media
