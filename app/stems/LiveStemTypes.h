/*
 * Names stems and presets by using the enumerator's number as an array index. Enumerators, lists
 * and name arrays must therefore keep the same order and length; the lookups from text walk the
 * lists.
 */
#pragma once
// The live separator's stems and mix presets, with the texts that name them.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace pelorin::stems {

// In the model's output order, which every per-stem array follows.
enum class Stem : std::uint8_t { drums, bass, other, vocals };
// An entry left out here would silently become Stem::drums, the zero value.
inline constexpr std::array<Stem, 4> kAllStems = {Stem::drums, Stem::bass, Stem::other, Stem::vocals};

enum class StemPreset : std::uint8_t { all, karaoke, vocals, drums, bass, instrumental };
inline constexpr std::array<StemPreset, 6> kAllStemPresets = {StemPreset::all,    StemPreset::karaoke,
                                                              StemPreset::vocals, StemPreset::drums,
                                                              StemPreset::bass,   StemPreset::instrumental};

constexpr std::size_t index(Stem stem) { return static_cast<std::size_t>(stem); }

constexpr std::string_view rawValue(Stem stem) {
  constexpr std::array<std::string_view, 4> names = {"drums", "bass", "other", "vocals"};
  return names[index(stem)];
}

constexpr std::string_view rawValue(StemPreset preset) {
  // Some texts are shared with Stem but not the numbers: vocals is 2 here and 3 there, so the two
  // indexes cannot be exchanged.
  constexpr std::array<std::string_view, 6> names = {"all", "karaoke", "vocals", "drums", "bass", "instrumental"};
  return names[static_cast<std::size_t>(preset)];
}

std::optional<Stem> stemFromRawValue(std::string_view text);
std::optional<StemPreset> stemPresetFromRawValue(std::string_view text);

}  // namespace pelorin::stems
