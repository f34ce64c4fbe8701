/*
 * Drives the controller on a real equalizer without any view: pointer positions go in as pixels
 * with the graph's size, and results are read back from the equalizer's bands. The horizontal axis
 * is logarithmic from 20 to 20000 Hz, and the vertical one runs from 24 dB at the top to -24 dB at
 * the bottom. Nodes are drawn with the global gain added, so a gain taken from the pointer has it
 * subtracted. Each test starts with a fresh equalizer of ten bands.
 */
#include "ExpertEqualizerController.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <cmath>

#include "Equalizer.h"

namespace pelorin::ui {
namespace {

// At this height one dB is 10 pixels, since 480 covers 48 dB.
constexpr double kGraphW = 1000, kGraphH = 480;

class ExpertEqualizerControllerTest : public ::testing::Test {
 protected:
  // Declared before the controller that points to it, so it is destroyed after it.
  audio::Equalizer eq;
  ExpertEqualizerController controller;
  void SetUp() override { controller.setEqualizer(&eq); }
  // at() throws for a missing band, so the test fails instead of reading past the end.
  const audio::BandConfig& band(int i) { return eq.bands().at(std::size_t(i)); }
};

TEST_F(ExpertEqualizerControllerTest, TheAddButtonAppendsAThousandHertzBandAtTheEnd) {
  eq.setBands({});
  eq.setGlobalGain(7);
  controller.addBand();
  controller.addBand();
  ASSERT_EQ(eq.bandCount(), 2);
  EXPECT_NE(band(0).id, band(1).id);
  for (int i : {0, 1}) {
    EXPECT_EQ(band(i).frequency, 1000);
    EXPECT_EQ(band(i).gain, 0);
    EXPECT_EQ(band(i).q, 1);
    EXPECT_EQ(band(i).filterType, audio::FilterType::peakingEQ);
    EXPECT_FALSE(band(i).bypass);
  }
  // Its node sits at the height of the global gain.
  EXPECT_NEAR(controller.nodeY(0, kGraphH), kGraphH / 2 - 7 * kGraphH / 48, 1e-9);
}

TEST_F(ExpertEqualizerControllerTest, ADoubleTapAddsABandUnderThePointerAtTheEndOfTheList) {
  eq.setGlobalGain(12);
  controller.addBandAt(kGraphW / 2, 1, kGraphW, kGraphH);
  ASSERT_EQ(eq.bandCount(), 11);
  // The middle of the log axis: 20 x sqrt(1000) = 632.4555.
  EXPECT_NEAR(band(10).frequency, 632.4555, 1e-3);
  // One pixel below the top is 23.9 dB; less the global 12, the band stores 11.9.
  EXPECT_NEAR(band(10).gain, 24 - 0.1 - 12, 1e-9);
  eq.setGlobalGain(0);
  controller.addBandAt(kGraphW * 2, -20, kGraphW, kGraphH);
  EXPECT_EQ(band(11).frequency, 20000);
  EXPECT_EQ(band(11).gain, 24);
  controller.addBandAt(10, 10, 0, kGraphH);  // no graph yet: nothing
  EXPECT_EQ(eq.bandCount(), 12);
}

TEST_F(ExpertEqualizerControllerTest, DraggingSetsFrequencyAndGainWithinTheAxes) {
  eq.setGlobalGain(-6);
  // A third of the width is 20 x 1000^(1/3) = 200 Hz, and a quarter of the height is 12 dB.
  controller.dragBand(2, kGraphW / 3, kGraphH / 4, kGraphW, kGraphH);
  EXPECT_NEAR(band(2).frequency, 200, 1e-9);
  EXPECT_NEAR(band(2).gain, 12 + 6, 1e-9);  // the node follows the pointer, shifted by the global gain
  EXPECT_NEAR(controller.nodeY(band(2).gain, kGraphH), kGraphH / 4, 1e-9);
  controller.dragBand(2, -100, kGraphH * 2, kGraphW, kGraphH);
  EXPECT_EQ(band(2).frequency, 20);
  // The limit applies after the shift: y = 960 means -72 dB, less the global -6 gives -66, held at
  // -24. Limiting the pointer first would give -18.
  EXPECT_EQ(band(2).gain, -24);
  controller.dragBand(42, 0, 0, kGraphW, kGraphH);  // no such band: ignored
  EXPECT_EQ(eq.bandCount(), 10);
}

TEST_F(ExpertEqualizerControllerTest, MenuAndDoubleTapAndCellEditTheRightBand) {
  eq.setGain(4, 9);
  controller.resetGain(4);
  EXPECT_EQ(band(4).gain, 0);
  controller.setFilterType(4, 6);
  EXPECT_EQ(band(4).filterType, audio::FilterType::notch);
  controller.setFilterType(4, 7);  // no such type
  EXPECT_EQ(band(4).filterType, audio::FilterType::notch);
  EXPECT_EQ(controller.filterTypeNames(),
            QStringList({"Peaking EQ", "Low Shelf", "High Shelf", "Low Pass", "High Pass", "Band Pass", "Notch"}));

  // Bands are followed by id, because indices shift when one is removed.
  const auto fifth = band(5).id;
  controller.removeBand(4);
  EXPECT_EQ(eq.bandCount(), 9);
  EXPECT_EQ(band(4).id, fifth);  // later bands move down

  QSignalSpy bands(&eq, &audio::Equalizer::bandsChanged);
  controller.toggleBypass(1);
  EXPECT_TRUE(band(1).bypass);
  EXPECT_EQ(bands.count(), 1);
  EXPECT_TRUE(eq.filterBank().liveFilters()->at(1)->bypass);  // the filters follow
  controller.toggleBypass(1);
  EXPECT_FALSE(band(1).bypass);
  // Nine bands are left, so 9 is just past the end and must not signal a change.
  controller.toggleBypass(9);
  EXPECT_EQ(bands.count(), 2);
}

TEST_F(ExpertEqualizerControllerTest, TextsForTheViews) {
  EXPECT_EQ(controller.frequencyText(632.45), "632");
  EXPECT_EQ(controller.frequencyText(2500), "2.5k");
  // Codes use the same index as filterTypeNames(): 1 is Low Shelf. An index beyond the list gives
  // empty text.
  EXPECT_EQ(controller.typeCode(1), "LS");
  EXPECT_EQ(controller.typeCode(9), "");
  EXPECT_EQ(controller.tooltipOffset(10, -1, kGraphW), QPointF(36, 30));
}

}  // namespace
}  // namespace pelorin::ui
