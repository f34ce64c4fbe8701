/*
 * Finds a value by comparing the text with each listed name; the match is exact, so "Drums" gives
 * nullopt.
 */
#include "LiveStemTypes.h"

namespace pelorin::stems {

std::optional<Stem> stemFromRawValue(std::string_view text) {
  for (Stem stem : kAllStems)
    if (rawValue(stem) == text) return stem;
  return std::nullopt;
}

std::optional<StemPreset> stemPresetFromRawValue(std::string_view text) {
  for (StemPreset preset : kAllStemPresets)
    if (rawValue(preset) == text) return preset;
  return std::nullopt;
}

}  // namespace pelorin::stems
