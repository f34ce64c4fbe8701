/*
 * Compares the built-in equalizer presets, position by position, with a second table written out
 * below, so both the order and the values are fixed. It also checks that each call creates new
 * identifiers and that the preset builder gives ten bands whatever number of gains it receives.
 */
#include "EqualizerPreset.h"

#include <gtest/gtest.h>

namespace pelorin::audio {
namespace {

// One row holds a preset's name and its gains in dB, where gain b belongs to the band at
// kDefaultBandFrequencies[b].
struct Expected {
  const char* name;
  double gains[10];
};

// Written out again here so that a typo in the table is caught.
const Expected kExpected[30] = {
    {"Plano", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},         {"Bose", {4, 3, 2, 1, 0, 0, 1, 2, 3, 2}},
    {"Sonos", {3, 2, 1, 1, 0, 0, 0, 1, 1, 1}},         {"JBL", {6, 5, 3, 1, -1, -2, -1, 2, 4, 5}},
    {"Harman Target", {4, 3, 2, 1, 0, -1, -1, 1, 2, 1}}, {"Bang & Olufsen", {2, 2, 1, 0, 0, 0, 1, 2, 3, 2}},
    {"Marshall", {2, 1, 1, 2, 3, 4, 3, 2, 1, 0}},      {"Beats", {8, 7, 5, 3, 0, -1, -1, 1, 2, 3}},
    {"Apple HomePod", {2, 1, 1, 0, 0, 0, 0, 1, 1, 1}}, {"KEF", {1, 1, 0, 0, 0, 0, 0, 0, 1, 1}},
    {"Sony", {5, 4, 3, 1, -1, -2, -1, 2, 4, 5}},       {"Sennheiser", {1, 1, 0, 0, 0, 0, 0, 1, 1, 0}},
    {"Devialet", {6, 5, 3, 1, 0, 0, 1, 2, 2, 1}},      {"Rock", {3, 2, 1, 1, 2, 3, 2, 1, 2, 1}},
    {"Pop", {2, 1, 0, 0, 1, 2, 2, 3, 2, 1}},           {"Jazz", {2, 2, 1, 0, -1, 0, 1, 2, 3, 2}},
    {"Clasica", {1, 1, 0, 0, 0, 0, 0, 1, 2, 3}},       {"Hip-Hop", {6, 5, 4, 2, 0, -1, 0, 1, 2, 2}},
    {"Electronica", {5, 4, 3, 1, -1, -2, 0, 2, 4, 5}}, {"R&B", {4, 4, 3, 2, 1, 0, 1, 2, 2, 1}},
    {"Latin", {6, 5, 4, 2, 1, 0, 1, 2, 3, 2}},         {"Metal", {4, 3, 2, 1, 2, 4, 3, 2, 3, 2}},
    {"Acustico", {1, 1, 1, 1, 0, 1, 2, 3, 3, 2}},      {"Nocturno", {5, 4, 3, 1, 0, 0, 1, 2, 3, 4}},
    {"Podcast", {-3, -2, -1, 0, 2, 4, 4, 3, 1, -1}},   {"Cine", {4, 3, 2, 1, 0, 1, 2, 3, 2, 1}},
    {"Gaming", {3, 2, 1, 0, -1, 1, 3, 4, 3, 2}},       {"Graves reforzados", {6, 4, 2, 0, 0, 0, 0, 0, 0, 0}},
    {"Agudos reforzados", {0, 0, 0, 0, 0, 0, 2, 4, 6, 6}}, {"Vocal", {0, 0, 0, 3, 3, 3, 3, 0, 0, 0}},
};

TEST(EqualizerPreset, ThirtyBuiltInPresetsWithExactNamesAndBands) {
  const auto presets = builtInPresets();
  // An assertion and not an expectation, because the loop indexes 30 presets and would read past
  // the end of a shorter list. The band count below is asserted for the same reason.
  ASSERT_EQ(presets.size(), 30u);
  for (std::size_t p = 0; p < 30; ++p) {
    // Adds the preset's name to failure messages, which would otherwise not tell which of the 30
    // rows differs.
    SCOPED_TRACE(kExpected[p].name);
    EXPECT_EQ(presets[p].name, kExpected[p].name);
    EXPECT_EQ(presets[p].globalGain, 0.0);
    ASSERT_EQ(presets[p].bands.size(), 10u);
    for (std::size_t b = 0; b < 10; ++b) {
      const auto& band = presets[p].bands[b];
      EXPECT_EQ(band.frequency, kDefaultBandFrequencies[b]);
      // Exact comparison of doubles works here because the gains are small whole numbers, which a
      // double holds exactly.
      EXPECT_EQ(band.gain, kExpected[p].gains[b]);
      EXPECT_EQ(band.q, 1.0);
      EXPECT_EQ(band.filterType, FilterType::peakingEQ);
      EXPECT_FALSE(band.bypass);
    }
  }
}

TEST(EqualizerPreset, EachCallBuildsNewIdentifiers) {
  // Two separate calls: the names must agree at each position while the identifiers of the preset
  // and of its first band differ, so a preset from one call cannot be found by its identifier in
  // the list from another.
  const auto a = builtInPresets(), b = builtInPresets();
  for (std::size_t p = 0; p < a.size(); ++p) {
    EXPECT_EQ(a[p].name, b[p].name);
    EXPECT_NE(a[p].id, b[p].id);
    EXPECT_NE(a[p].bands[0].id, b[p].bands[0].id);
  }
}

TEST(EqualizerPreset, BuilderPadsMissingGainsAndIgnoresExtraOnes) {
  // Two gains fill bands 0 and 1; band 2 shows that the rest are set to 0 dB.
  const auto shortPreset = makePreset("x", {1, 2});
  EXPECT_EQ(shortPreset.bands[1].gain, 2.0);
  EXPECT_EQ(shortPreset.bands[2].gain, 0.0);
  // Of the twelve gains the first ten are used, so band 9 still gets 3 dB and no eleventh band
  // appears.
  const auto longPreset = makePreset("y", std::vector<double>(12, 3.0));
  EXPECT_EQ(longPreset.bands.size(), 10u);
  EXPECT_EQ(longPreset.bands[9].gain, 3.0);
}

}  // namespace
}  // namespace pelorin::audio
