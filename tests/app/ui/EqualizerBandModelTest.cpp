// The band list model: rows keyed by band id, in-place edits as data
// changes (delegates survive a drag), insertions and removals as such.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include "EqualizerBandModel.h"
#include "Equalizer.h"
#include "GraphicBandFader.h"

namespace pelorin::ui {
namespace {

// Runs a list model against a live ten-band Equalizer and counts the signals it emits. Edits go in
// through the model or directly on the equalizer, and rows are read back through data() as a view
// would. The fixture joins the two before each of its tests; the closing table needs neither and
// covers only a fader's drag arithmetic.
class EqualizerBandModelTest : public ::testing::Test {
 protected:
  void SetUp() override { model.setEqualizer(&equalizer); }
  QVariant at(int row, int role) { return model.data(model.index(row), role); }

  // Declaration order matters: members are destroyed in reverse, so the tester goes before the
  // model it watches, and the model before the equalizer it points to.
  audio::Equalizer equalizer;
  EqualizerBandModel model;
  QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
};

TEST_F(EqualizerBandModelTest, RowsAndTexts) {
  ASSERT_EQ(model.rowCount(), 10);
  EXPECT_EQ(at(5, EqualizerBandModel::FrequencyLabelRole).toString(), "1k");
  EXPECT_EQ(at(9, EqualizerBandModel::FrequencyLabelRole).toString(), "16k");
  EXPECT_EQ(at(4, EqualizerBandModel::FrequencyLabelRole).toString(), "500");
  EXPECT_EQ(at(0, EqualizerBandModel::GainLabelRole).toString(), "+0.0");
  EXPECT_EQ(at(0, EqualizerBandModel::QLabelRole).toString(), "Q 1.0");
  EXPECT_EQ(at(3, EqualizerBandModel::BandIdRole).toString().toStdString(), equalizer.bands()[3].id.toString());
}

TEST_F(EqualizerBandModelTest, InPlaceEditIsADataChangeNotAReset) {
  QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
  QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
  QSignalSpy removals(&model, &QAbstractItemModel::rowsRemoved);
  model.setGain(2, -3.25);
  EXPECT_EQ(resets.count(), 0);
  EXPECT_EQ(removals.count(), 0);
  EXPECT_EQ(changes.count(), 1);
  EXPECT_DOUBLE_EQ(at(2, EqualizerBandModel::GainRole).toDouble(), -3.25);
  EXPECT_EQ(at(2, EqualizerBandModel::GainLabelRole).toString(), "-3.2");  // printf: -3.25 ties to even
  equalizer.setBands(equalizer.bands());  // same bands written again
  EXPECT_EQ(resets.count(), 0);
}

TEST_F(EqualizerBandModelTest, AddedAndRemovedBandsInsertAndRemoveRows) {
  QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
  QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
  QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
  audio::BandConfig band;
  band.frequency = 1600;
  equalizer.addBand(band);
  ASSERT_EQ(inserted.count(), 1);
  // The signal carries parent, first and last, so [1] is the first new row: 10, at the end,
  // although 1600 Hz lies between existing bands.
  EXPECT_EQ(inserted[0][1].toInt(), 10);
  EXPECT_EQ(at(10, EqualizerBandModel::FrequencyLabelRole).toString(), "2k");
  equalizer.removeBand(3);
  ASSERT_EQ(removed.count(), 1);
  EXPECT_EQ(removed[0][1].toInt(), 3);
  EXPECT_EQ(model.rowCount(), 10);
  // The index follows the position: the band that was in row 4 has moved up and answers 3.
  EXPECT_EQ(at(3, EqualizerBandModel::BandIndexRole).toInt(), 3);
  EXPECT_EQ(resets.count(), 0);
  equalizer.setBands({});
  EXPECT_EQ(resets.count(), 1);
  EXPECT_EQ(model.rowCount(), 0);
}

TEST(GraphicFaderLaw, DragTable) {
  struct Case {
    double start, dy, expected;
  };
  // One point is 0.6 dB: -3 dragged by -5 gives -3 + 3 = 0, and 80 from 0 gives -48, held at -24.
  // A NaN start ends at the top, 24.
  const Case cases[] = {
      {0, -40, 24}, {0, -60, 24}, {0, 20, -12}, {24, 10, 18}, {0, 80, -24}, {0, 200, -24}, {-3, -5, 0},
      {std::numeric_limits<double>::quiet_NaN(), 3, 24},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(graphicFaderDragGain(c.start, c.dy), c.expected) << c.start << c.dy;
}

}  // namespace
}  // namespace pelorin::ui
