/*
 * Builds band lists and presets from plain gain tables. Each preset starts as defaultBands(), and
 * makePreset() then writes the gains over it by position, so the order of kDefaultBandFrequencies
 * decides which frequency a gain belongs to.
 */
#include "EqualizerPreset.h"

namespace pelorin::audio {

std::vector<BandConfig> defaultBands() {
  std::vector<BandConfig> bands;
  bands.reserve(10);
  for (double frequency : kDefaultBandFrequencies) {
    BandConfig band;
    band.frequency = frequency;
    bands.push_back(band);
  }
  return bands;
}

EqualizerPreset makePreset(std::string name, const std::vector<double>& gains) {
  EqualizerPreset preset;
  preset.name = std::move(name);
  preset.bands = defaultBands();
  // Stops at the shorter of the two lists: with three gains, only the bands at 32, 64 and 125 Hz
  // change.
  for (std::size_t i = 0; i < gains.size() && i < preset.bands.size(); ++i) preset.bands[i].gain = gains[i];
  return preset;
}

std::vector<EqualizerPreset> builtInPresets() {
  struct Row {
    const char* name;
    std::vector<double> gains;
  };
  // The table is built once, on the first call, and kept. Column i is the gain in dB at
  // kDefaultBandFrequencies[i]: the last row raises columns 3 to 6, which are 250, 500, 1000 and
  // 2000 Hz, by 3 dB. Reordering the frequencies would change the sound of every row that isn't
  // flat.
  static const Row rows[] = {
      {"Plano", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"Bose", {4, 3, 2, 1, 0, 0, 1, 2, 3, 2}},
      {"Sonos", {3, 2, 1, 1, 0, 0, 0, 1, 1, 1}},
      {"JBL", {6, 5, 3, 1, -1, -2, -1, 2, 4, 5}},
      {"Harman Target", {4, 3, 2, 1, 0, -1, -1, 1, 2, 1}},
      {"Bang & Olufsen", {2, 2, 1, 0, 0, 0, 1, 2, 3, 2}},
      {"Marshall", {2, 1, 1, 2, 3, 4, 3, 2, 1, 0}},
      {"Beats", {8, 7, 5, 3, 0, -1, -1, 1, 2, 3}},
      {"Apple HomePod", {2, 1, 1, 0, 0, 0, 0, 1, 1, 1}},
      {"KEF", {1, 1, 0, 0, 0, 0, 0, 0, 1, 1}},
      {"Sony", {5, 4, 3, 1, -1, -2, -1, 2, 4, 5}},
      {"Sennheiser", {1, 1, 0, 0, 0, 0, 0, 1, 1, 0}},
      {"Devialet", {6, 5, 3, 1, 0, 0, 1, 2, 2, 1}},
      {"Rock", {3, 2, 1, 1, 2, 3, 2, 1, 2, 1}},
      {"Pop", {2, 1, 0, 0, 1, 2, 2, 3, 2, 1}},
      {"Jazz", {2, 2, 1, 0, -1, 0, 1, 2, 3, 2}},
      {"Clasica", {1, 1, 0, 0, 0, 0, 0, 1, 2, 3}},
      {"Hip-Hop", {6, 5, 4, 2, 0, -1, 0, 1, 2, 2}},
      {"Electronica", {5, 4, 3, 1, -1, -2, 0, 2, 4, 5}},
      {"R&B", {4, 4, 3, 2, 1, 0, 1, 2, 2, 1}},
      {"Latin", {6, 5, 4, 2, 1, 0, 1, 2, 3, 2}},
      {"Metal", {4, 3, 2, 1, 2, 4, 3, 2, 3, 2}},
      {"Acustico", {1, 1, 1, 1, 0, 1, 2, 3, 3, 2}},
      {"Nocturno", {5, 4, 3, 1, 0, 0, 1, 2, 3, 4}},
      {"Podcast", {-3, -2, -1, 0, 2, 4, 4, 3, 1, -1}},
      {"Cine", {4, 3, 2, 1, 0, 1, 2, 3, 2, 1}},
      {"Gaming", {3, 2, 1, 0, -1, 1, 3, 4, 3, 2}},
      {"Graves reforzados", {6, 4, 2, 0, 0, 0, 0, 0, 0, 0}},
      {"Agudos reforzados", {0, 0, 0, 0, 0, 0, 2, 4, 6, 6}},
      {"Vocal", {0, 0, 0, 3, 3, 3, 3, 0, 0, 0}},
  };
  std::vector<EqualizerPreset> presets;
  presets.reserve(std::size(rows));
  // The ids differ between calls, so an id taken from one result finds nothing in the next.
  for (const Row& row : rows) presets.push_back(makePreset(row.name, row.gains));
  return presets;
}

}  // namespace pelorin::audio
