#pragma once
// Media time: a rational number of seconds (value / timescale), as media
// files and encoders count it. A timescale of 0 marks an invalid time.
// Arithmetic between different timescales works in their least common
// multiple when it fits, else in the larger timescale (rounded).
#include <compare>
#include <cstdint>

namespace pelorin::media {

struct MediaTime {
  std::int64_t value = 0;
  std::int32_t timescale = 0;

  static constexpr MediaTime invalid() { return {}; }
  static constexpr MediaTime zero() { return {0, 1}; }
  // Nearest value at the given timescale (halves away from zero).
  static MediaTime fromSeconds(double seconds, std::int32_t timescale);

  bool isValid() const { return timescale > 0; }
  double seconds() const;
  // The same instant at another timescale, rounded to the nearest value.
  MediaTime convertScale(std::int32_t newTimescale) const;

  friend MediaTime operator+(MediaTime a, MediaTime b);
  friend MediaTime operator-(MediaTime a, MediaTime b);
  // Exact comparison; invalid times sort before every valid one.
  friend std::strong_ordering operator<=>(MediaTime a, MediaTime b);
  friend bool operator==(MediaTime a, MediaTime b) { return (a <=> b) == std::strong_ordering::equal; }
};

// A half-open stretch [start, start + duration).
struct MediaTimeRange {
  MediaTime start = MediaTime::zero();
  MediaTime duration = MediaTime::invalid();  // invalid: to the end

  MediaTime end() const { return start + duration; }
  bool containsTime(MediaTime t) const { return t >= start && (!duration.isValid() || t < end()); }
};

}  // namespace pelorin::media
