/*
 * Names the filter shapes a band can have and turns stored integers back into them.
 */
#pragma once
#include <array>
#include <cstdint>
#include <optional>

namespace pelorin::audio {

// Stored and serialised as its integer value.
enum class FilterType : std::int32_t {
  peakingEQ = 0,
  lowShelf = 1,
  highShelf = 2,
  lowPass = 3,
  highPass = 4,
  bandPass = 5,
  notch = 6,
};

inline constexpr std::array<FilterType, 7> kAllFilterTypes = {
    FilterType::peakingEQ, FilterType::lowShelf, FilterType::highShelf, FilterType::lowPass,
    FilterType::highPass,  FilterType::bandPass, FilterType::notch,
};

constexpr std::optional<FilterType> filterTypeFromInt(std::int64_t value) {
  // Checked before the cast, so 7 or -1 gives no value. A new type must raise this bound and join
  // kAllFilterTypes.
  if (value < 0 || value > 6) return std::nullopt;
  return static_cast<FilterType>(value);
}

}  // namespace pelorin::audio
