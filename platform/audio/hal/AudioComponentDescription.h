#pragma once
// Identifies a kind of audio unit by type, subtype and manufacturer.
#include "AudioTypes.h"

namespace pelorin::sim {

struct AudioComponentDescription {
  FourCC type = 0;
  FourCC subType = 0;
  FourCC manufacturer = 0;
  friend bool operator==(const AudioComponentDescription&, const AudioComponentDescription&) = default;
};

namespace component {
inline constexpr FourCC kTypeOutput = fourcc("auou");
inline constexpr FourCC kSubTypeHALOutput = fourcc("ahal");
inline constexpr FourCC kManufacturerApple = fourcc("appl");
inline constexpr AudioComponentDescription kHALOutput{kTypeOutput, kSubTypeHALOutput, kManufacturerApple};
}  // namespace component

}  // namespace pelorin::sim
