#pragma once
// The rooms the reverb offers, in the order they are listed to the user. The
// raw values are the texts shown and accepted by the control API; a value is
// made from its text only by an exact, case-sensitive match.
#include <array>
#include <optional>
#include <string_view>

namespace pelorin::audio {

enum class SpatialEnvironment {
  smallRoom,
  mediumRoom,
  largeRoom,
  mediumHall,
  largeHall,
  cathedral,
  plate,
  mediumChamber,
  largeChamber,
};

inline constexpr std::array<SpatialEnvironment, 9> kAllSpatialEnvironments = {
    SpatialEnvironment::smallRoom,  SpatialEnvironment::mediumRoom, SpatialEnvironment::largeRoom,
    SpatialEnvironment::mediumHall, SpatialEnvironment::largeHall,  SpatialEnvironment::cathedral,
    SpatialEnvironment::plate,      SpatialEnvironment::mediumChamber, SpatialEnvironment::largeChamber,
};

std::string_view rawValue(SpatialEnvironment environment);
std::optional<SpatialEnvironment> spatialEnvironmentFromRaw(std::string_view raw);

// The reverb unit's settings for a room: decay times in seconds at 0 Hz and
// at the Nyquist frequency, minimum and maximum delay in seconds, gain in dB.
struct RoomReverbParameters {
  float decayAt0Hz;
  float decayAtNyquist;
  float minDelay;
  float maxDelay;
  float gain;
};

RoomReverbParameters roomReverbParameters(SpatialEnvironment environment);

}  // namespace pelorin::audio
