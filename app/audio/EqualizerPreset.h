#pragma once
#include <string>
#include <vector>

#include "BandConfig.h"

namespace pelorin::audio {

struct EqualizerPreset {
  Uuid id = Uuid::generate();
  std::string name;
  std::vector<BandConfig> bands;
  double globalGain = 0.0;
};

// The ten default band centre frequencies, in Hz.
inline constexpr double kDefaultBandFrequencies[10] = {32, 64, 125, 250, 500, 1000, 2000, 4000, 8000, 16000};

// Ten 0 dB bells at the default frequencies, q 1, each with a new id.
std::vector<BandConfig> defaultBands();

// A preset from a name and up to ten gains (missing gains stay 0 dB, extra
// gains are ignored), with a new id and a global gain of 0.
EqualizerPreset makePreset(std::string name, const std::vector<double>& gains);

// The thirty built-in presets, built anew (new ids) on every call.
std::vector<EqualizerPreset> builtInPresets();

}  // namespace pelorin::audio
