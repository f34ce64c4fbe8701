/*
 * Checks how an equalizer object keeps three things in step: its band list, the live filters in
 * its filter bank, and the signals it sends to observers. A write changes the list, updates or
 * rebuilds the filters and emits a signal, and the order of the last two depends on the kind of
 * write. Signals arrive directly within the call, so a test can read the counts as soon as a
 * setter returns.
 */
#include "Equalizer.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include "support/SeededNoise.h"

#include <cmath>
#include <cstring>

namespace pelorin::audio {
namespace {

TEST(Equalizer, StartsWithTenDefaultBandsEnabledAtZeroGain) {
  Equalizer eq;
  ASSERT_EQ(eq.bands().size(), 10u);
  for (std::size_t i = 0; i < 10; ++i) {
    EXPECT_EQ(eq.bands()[i].frequency, kDefaultBandFrequencies[i]);
    EXPECT_EQ(eq.bands()[i].q, 1.0);
  }
  EXPECT_TRUE(eq.isEnabled());
  EXPECT_EQ(eq.globalGain(), 0.0);
  EXPECT_EQ(eq.sampleRate(), 48000.0);
  // The filters exist from construction on, without a first write of the bands.
  EXPECT_EQ(eq.filterBank().liveFilters()->size(), 10u);
}

TEST(Equalizer, NotificationRules) {
  Equalizer eq;
  QSignalSpy bands(&eq, &Equalizer::bandsChanged);
  QSignalSpy gain(&eq, &Equalizer::globalGainChanged);
  QSignalSpy enabled(&eq, &Equalizer::isEnabledChanged);

  eq.setBands(eq.bands());  // same list: still notifies
  EXPECT_EQ(bands.count(), 1);
  eq.setGain(3, 4.5);
  EXPECT_EQ(bands.count(), 2);
  // Indices 10 and -1 lie just outside the valid 0 to 9 on either side.
  eq.setGain(10, 1);
  eq.setGain(-1, 1);
  eq.removeBand(10);
  EXPECT_EQ(bands.count(), 2);  // invalid indices: nothing

  // Unlike the band list, gain and switch notify only on a real change: these two calls repeat the
  // starting values, and of the two calls with 3 below only the first counts.
  eq.setGlobalGain(0);
  eq.setEnabled(true);
  EXPECT_EQ(gain.count(), 0);
  EXPECT_EQ(enabled.count(), 0);
  eq.setGlobalGain(3);
  eq.setGlobalGain(3);
  eq.setEnabled(false);
  EXPECT_EQ(gain.count(), 1);
  EXPECT_EQ(enabled.count(), 1);
}

TEST(Equalizer, BandEditsKeepFiltersAddAndRemoveRebuildThem) {
  Equalizer eq;
  // Taken before the edits; finding the same filters live afterwards shows that they were changed
  // in place.
  const auto before = eq.filterBank().liveFilters();
  eq.setGain(0, 6);
  eq.setFrequency(1, 70);
  eq.setQ(2, 2);
  eq.setFilterType(3, FilterType::notch);
  EXPECT_EQ(eq.filterBank().liveFilters(), before);
  EXPECT_EQ((*before)[0]->gain, 6.0);
  EXPECT_EQ((*before)[1]->frequency, 70.0);
  EXPECT_EQ((*before)[3]->filterType, FilterType::notch);

  eq.addBand(BandConfig{.frequency = 440, .gain = -3});
  const auto afterAdd = eq.filterBank().liveFilters();
  EXPECT_NE(afterAdd, before);
  EXPECT_EQ(afterAdd->size(), 11u);
  eq.removeBand(0);
  EXPECT_EQ(eq.filterBank().liveFilters()->size(), 10u);
  // With band 0 gone, the former band 1, moved to 70 Hz above, takes its place.
  EXPECT_EQ(eq.bands()[0].frequency, 70.0);
}

TEST(Equalizer, AListWriteNotifiesBeforeTheFiltersFollowAndABandEditAfter) {
  // What an observer of the bands finds while it is told: the new list, and
  // filters rebuilt only after a write of the list (whole, or by adding or
  // removing a band), but already updated for an edit of one band.
  const struct {
    const char* name;
    void (*write)(Equalizer&);
    // True where the filters already hold the new value when the signal arrives.
    bool filtersFollowFirst;
  } cases[] = {
      {"setBands", [](Equalizer& eq) { eq.setBands(std::vector<BandConfig>(4)); }, false},
      {"addBand", [](Equalizer& eq) { eq.addBand(BandConfig{.frequency = 440}); }, false},
      {"removeBand", [](Equalizer& eq) { eq.removeBand(0); }, false},
      {"setGain", [](Equalizer& eq) { eq.setGain(0, 6); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Equalizer eq;
    std::size_t bandsSeen = 0;
    std::size_t filtersSeen = 0;
    double firstGainSeen = 0;
    // The observer copies what it sees during the signal, because the filters may change again
    // before write returns.
    QObject::connect(&eq, &Equalizer::bandsChanged, [&] {
      bandsSeen = eq.bands().size();
      filtersSeen = eq.filterBank().liveFilters()->size();
      firstGainSeen = (*eq.filterBank().liveFilters())[0]->gain;
    });
    c.write(eq);
    const auto& filters = *eq.filterBank().liveFilters();
    EXPECT_EQ(bandsSeen, eq.bands().size());
    // A gain edit leaves ten filters, so its progress shows in the gain. The list writes end with
    // 4, 11 or 9 bands, so ten filters seen during the signal can only be the old ones.
    if (c.filtersFollowFirst) {
      EXPECT_EQ(firstGainSeen, 6.0);
    } else {
      EXPECT_EQ(filtersSeen, 10u) << "the old filters while the observers are told";
      EXPECT_NE(filters.size(), 10u);
    }
    ASSERT_EQ(filters.size(), eq.bands().size());
    EXPECT_EQ(filters[0]->frequency, eq.bands()[0].frequency);
  }
}

TEST(Equalizer, ApplyPresetReplacesBandsResetsGainKeepsSwitch) {
  Equalizer eq;
  eq.addBand(BandConfig{});
  eq.setGlobalGain(5);
  eq.setEnabled(false);
  // Created after the setup, so the signal from addBand is not counted.
  QSignalSpy bands(&eq, &Equalizer::bandsChanged);
  const auto presets = Equalizer::builtInPresets();
  eq.applyPreset(presets[27]);  // "Graves reforzados"
  EXPECT_EQ(bands.count(), 1);
  EXPECT_EQ(eq.bands().size(), 10u);
  EXPECT_EQ(eq.bands()[0].gain, 6.0);
  EXPECT_EQ(eq.globalGain(), 0.0);
  EXPECT_FALSE(eq.isEnabled());
  eq.applyPreset(presets[27]);
  EXPECT_EQ(bands.count(), 2);  // equal bands still notify
}

TEST(Equalizer, FlatPresetPassesAudioWithinFloatRounding) {
  Equalizer eq;
  eq.applyPreset(Equalizer::builtInPresets()[0]);
  const auto in = pelorin::testing::seededNoise(2 * 4096);
  auto out = in;
  eq.process(out.data(), 4096, 2);
  // The flat preset's bands are at 0 dB but not bypassed, so small rounding differences are
  // allowed and bit equality is not demanded.
  for (std::size_t i = 0; i < in.size(); ++i) ASSERT_NEAR(out[i], in[i], 1e-6);
}

TEST(Equalizer, DisabledWithGlobalGainIsBitIdentical) {
  Equalizer eq;
  eq.setGlobalGain(9);
  eq.setGain(0, 12);
  eq.setEnabled(false);
  const auto in = pelorin::testing::seededNoise(1024);
  auto out = in;
  eq.process(out.data(), 512, 2);
  // Global gain and a band are both set, yet the disabled equalizer must return the same bits;
  // memcmp would notice even a changed sign of zero.
  EXPECT_EQ(std::memcmp(in.data(), out.data(), in.size() * sizeof(float)), 0);
}

}  // namespace
}  // namespace pelorin::audio
