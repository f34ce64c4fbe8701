// The basic equalizer: drag law, rounding, group means and group writes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "BasicEqualizerMath.h"
#include "BasicEqualizerModel.h"
#include "Equalizer.h"

namespace pelorin::ui {
namespace {

// Takes a three-fader equalizer from its arithmetic up to its model. Pure functions turn a drag
// into a gain, and a list of bands into three index ranges with rounded means; applyBasicGroups
// writes three gains back through an Equalizer, and the model test reads those bands again. The
// sign of zero is followed from the drag to the readout text.
TEST(BasicEqualizerMath, DragLaw) {
  struct Case {
    double start, dy, expected;
  };
  // Dragging up is a negative dy, and 220 points span the 24 dB from -12 to 12, about 0.109 dB
  // each: -220 from 0 would give 24 and stops at 12.
  const Case cases[] = {
      {3.0, 5, 2.5},       // 3 - 0.545 = 2.4545 -> 2.5
      {0, -220, 12},       // 220 points up
      {0, -400, 12},       // further up stays
      {0, 220, -12},
      {0, 2.0, -0.0},      // -0.218 rounds to negative zero
      {0, 2.2917, -0.5},   // -0.25 itself rounds away from zero
      {20, 0.5, 12},       // a start beyond the range is brought within it
      {std::numeric_limits<double>::quiet_NaN(), 10, 12},
  };
  for (const Case& c : cases) {
    const double v = basicFaderDragValue(c.start, c.dy);
    EXPECT_DOUBLE_EQ(v, c.expected) << c.start << " " << c.dy;
    // EXPECT_DOUBLE_EQ takes 0.0 and -0.0 as equal, so the sign needs its own check.
    EXPECT_EQ(std::signbit(v), std::signbit(c.expected)) << c.start << " " << c.dy;
  }
}

TEST(BasicEqualizerMath, RoundingHalvesAwayFromZero) {
  EXPECT_DOUBLE_EQ(roundToHalfDecibel(1.25), 1.5);
  EXPECT_DOUBLE_EQ(roundToHalfDecibel(-1.25), -1.5);
  EXPECT_DOUBLE_EQ(roundToHalfDecibel(1.8333), 2.0);
  EXPECT_DOUBLE_EQ(roundToHalfDecibel(-0.2), -0.0);
  EXPECT_TRUE(std::signbit(roundToHalfDecibel(-0.2)));
}

std::vector<audio::BandConfig> bandsWithGains(std::initializer_list<double> gains) {
  std::vector<audio::BandConfig> bands;
  for (double g : gains) {
    audio::BandConfig band;
    band.gain = g;
    bands.push_back(band);
  }
  return bands;
}

TEST(BasicEqualizerMath, GroupsAndMeans) {
  // Gains enter the mean unclamped: (-1.25 - 1.25 + 20) / 3 is 5.833, while a 20 first cut to 12
  // would give 3.17 and read 3.0.
  const auto bands = bandsWithGains({1, 2, 2.5, 1.25, 1.25, 1.25, 1.25, -1.25, -1.25, 20});
  const auto groups = basicBandGroups(10);
  EXPECT_DOUBLE_EQ(groupMeanGain(bands, groups[0]), 2.0);   // 1.8333
  EXPECT_DOUBLE_EQ(groupMeanGain(bands, groups[1]), 1.5);   // 1.25
  EXPECT_DOUBLE_EQ(groupMeanGain(bands, groups[2]), 6.0);   // 5.833, beyond the fader's range
  const auto two = bandsWithGains({-1.25, -1.25});
  const auto cut = basicBandGroups(2);
  EXPECT_DOUBLE_EQ(groupMeanGain(two, cut[0]), -1.5);
  EXPECT_DOUBLE_EQ(groupMeanGain(two, cut[1]), 0);  // empty groups read 0
  EXPECT_DOUBLE_EQ(groupMeanGain(two, cut[2]), 0);
  // Ranges are half-open and cut to the band count: of five bands the middle group keeps 3 and 4,
  // and nothing is left for the last.
  const auto five = basicBandGroups(5);
  EXPECT_EQ(five[1].first, 3);
  EXPECT_EQ(five[1].end, 5);
  EXPECT_GE(five[2].first, five[2].end);
}

TEST(BasicEqualizerMath, ApplyWritesEveryBandOfEveryGroupOneAtATime) {
  audio::Equalizer equalizer;
  int changes = 0;
  QObject::connect(&equalizer, &audio::Equalizer::bandsChanged, [&] { ++changes; });
  applyBasicGroups(equalizer, 3, -2, 4.5);
  EXPECT_EQ(changes, 10);
  const double expected[] = {3, 3, 3, -2, -2, -2, -2, 4.5, 4.5, 4.5};
  for (int i = 0; i < 10; ++i) EXPECT_DOUBLE_EQ(equalizer.bands()[std::size_t(i)].gain, expected[i]) << i;

  equalizer.setBands({});
  changes = 0;
  applyBasicGroups(equalizer, 1, 1, 1);  // no bands: nothing written
  EXPECT_EQ(changes, 0);
}

TEST(BasicEqualizerModel, LoadsMeansAndKeepsNegativeZero) {
  audio::Equalizer equalizer;
  applyBasicGroups(equalizer, 3, -2, 4.5);
  BasicEqualizerModel model;
  model.setEqualizer(&equalizer);
  model.loadFromBands();
  EXPECT_DOUBLE_EQ(model.bass(), 3);
  EXPECT_DOUBLE_EQ(model.mids(), -2);
  EXPECT_EQ(model.trebleReadout(), "+4.5 dB");
  int changes = 0;
  QObject::connect(&model, &BasicEqualizerModel::valuesChanged, [&] { ++changes; });
  // Leaving -2 is the first change; 0.0 to -0.0 is the second, which a plain == would miss.
  model.request(BasicEqualizerModel::Mids, 0.0);
  model.request(BasicEqualizerModel::Mids, -0.0);  // a change, bit for bit
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(model.midsReadout(), "-0.0 dB");
  EXPECT_DOUBLE_EQ(equalizer.bands()[4].gain, 0.0);
  EXPECT_DOUBLE_EQ(equalizer.bands()[0].gain, 3.0);
  // No bands: the values stay as they are.
  equalizer.setBands({});
  // An empty group's mean is 0, so loading it here would drop the bass from 3 to 0.
  model.loadFromBands();
  EXPECT_DOUBLE_EQ(model.bass(), 3);
}

}  // namespace
}  // namespace pelorin::ui
