/*
 * Tests StereoEqualizer, which holds one Equalizer for each side and decides which of them a
 * change reaches. Gains set through it follow the link rule, while changes made directly on
 * leftEqualizer() or rightEqualizer() touch that side alone. The copy and swap tests rely on this
 * to make the sides differ, then check that bands and global gain travel together. Signals are
 * counted with QSignalSpy.
 */
#include "StereoEqualizer.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace pelorin::audio {
namespace {

// Uses at(), so a missing band throws an exception and fails the test instead of reading past the
// list.
double gainOf(const Equalizer& eq, std::size_t index) { return eq.bands().at(index).gain; }

TEST(StereoEqualizer, StartsMonoLinkedWithTwoDefaultEqualizers) {
  StereoEqualizer stereo;
  EXPECT_FALSE(stereo.isStereoMode());
  EXPECT_TRUE(stereo.linkedBands());
  ASSERT_NE(stereo.leftEqualizer(), stereo.rightEqualizer());
  for (const Equalizer* eq : {stereo.leftEqualizer(), stereo.rightEqualizer()}) {
    ASSERT_EQ(eq->bandCount(), 10);
    EXPECT_EQ(eq->globalGain(), 0.0);
    for (const auto& band : eq->bands()) EXPECT_EQ(band.gain, 0.0);
  }
}

// setGain(3, channel, 6) for every channel and every setting of the two
// switches: which sides end at +6 dB.
TEST(StereoEqualizer, TheLinkRuleMirrorsOnlyWhenLinkedAndNotInStereoMode) {
  // One row for each of the 12 combinations of three channels and two switches. Setting the left
  // side reaches the right one only in the row with stereo mode off and linking on; with stereo
  // mode on, linking has no effect. The channel "both" ignores the two switches.
  struct Case {
    StereoChannel channel;
    bool stereoMode, linked;
    bool left, right;
  };
  const Case cases[] = {
      {StereoChannel::left, false, true, true, true},    {StereoChannel::left, true, true, true, false},
      {StereoChannel::left, false, false, true, false},  {StereoChannel::left, true, false, true, false},
      {StereoChannel::right, false, true, true, true},   {StereoChannel::right, true, true, false, true},
      {StereoChannel::right, false, false, false, true}, {StereoChannel::right, true, false, false, true},
      {StereoChannel::both, false, true, true, true},    {StereoChannel::both, true, true, true, true},
      {StereoChannel::both, false, false, true, true},   {StereoChannel::both, true, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << int(c.channel) << " stereo " << c.stereoMode << " linked " << c.linked);
    // A new object for each row, so a gain of 6 can't be left over from the row before.
    StereoEqualizer stereo;
    stereo.setStereoMode(c.stereoMode);
    stereo.setLinkedBands(c.linked);
    stereo.setGain(3, c.channel, 6);
    EXPECT_EQ(gainOf(*stereo.leftEqualizer(), 3), c.left ? 6.0 : 0.0);
    EXPECT_EQ(gainOf(*stereo.rightEqualizer(), 3), c.right ? 6.0 : 0.0);
    EXPECT_EQ(gainOf(*stereo.leftEqualizer(), 2), 0.0);  // only band 3 moves
  }
}

TEST(StereoEqualizer, AnIndexMissingOnOneSideStillSetsTheOtherAndIsNotClamped) {
  StereoEqualizer stereo;
  // Leaves the right side with bands 0 to 8, so index 9 exists on the left only.
  stereo.rightEqualizer()->removeBand(9);
  stereo.setGain(9, StereoChannel::left, 40);  // linked, mono: right has no band 9
  EXPECT_EQ(gainOf(*stereo.leftEqualizer(), 9), 40.0);
  EXPECT_EQ(stereo.rightEqualizer()->bandCount(), 9);
  // The named side lacks the band, yet the mirrored write still reaches the left one. The missing
  // band is skipped rather than created.
  stereo.setGain(9, StereoChannel::right, -3);
  EXPECT_EQ(gainOf(*stereo.leftEqualizer(), 9), -3.0);
}

TEST(StereoEqualizer, SwitchesNotifyOnlyOnChange) {
  StereoEqualizer stereo;
  QSignalSpy mode(&stereo, &StereoEqualizer::isStereoModeChanged);
  QSignalSpy link(&stereo, &StereoEqualizer::linkedBandsChanged);
  // These are the starting values, so neither call may notify.
  stereo.setStereoMode(false);
  stereo.setLinkedBands(true);
  EXPECT_EQ(mode.count() + link.count(), 0);
  stereo.setStereoMode(true);
  stereo.setLinkedBands(false);
  EXPECT_EQ(mode.count(), 1);
  EXPECT_EQ(link.count(), 1);
}

TEST(StereoEqualizer, CopiesTakeBandsAndGlobalGainAndNotifyTheBandsAlways) {
  StereoEqualizer stereo;
  Equalizer& left = *stereo.leftEqualizer();
  Equalizer& right = *stereo.rightEqualizer();
  QSignalSpy rightBands(&right, &Equalizer::bandsChanged);
  QSignalSpy rightGain(&right, &Equalizer::globalGainChanged);
  // Works without stereo mode. The bands notify although both sides hold the same gains, whereas
  // the global gain notifies only on a difference.
  stereo.copyToRight();  // equal global gains: only the bands notify
  EXPECT_EQ(rightBands.count(), 1);
  EXPECT_EQ(rightGain.count(), 0);
  EXPECT_EQ(right.bands(), left.bands());  // ids included

  // Needed to make the sides differ: in the linked starting state the next line would raise the
  // right side too, and the copy would prove nothing.
  stereo.setStereoMode(true);
  stereo.setGain(0, StereoChannel::left, 5);
  left.setGlobalGain(-2);
  stereo.copyToRight();
  EXPECT_EQ(gainOf(right, 0), 5.0);
  EXPECT_EQ(right.globalGain(), -2.0);
  EXPECT_EQ(rightGain.count(), 1);

  // Called on the equalizer itself, so the left side stays as it was until copyToLeft.
  right.setGain(1, -7);
  right.setGlobalGain(3);
  stereo.copyToLeft();
  EXPECT_EQ(left.bands(), right.bands());
  EXPECT_EQ(left.globalGain(), 3.0);
}

TEST(StereoEqualizer, SwapExchangesTheSidesAndTwoSwapsRestoreThem) {
  StereoEqualizer stereo;
  stereo.setStereoMode(true);
  Equalizer& left = *stereo.leftEqualizer();
  Equalizer& right = *stereo.rightEqualizer();
  stereo.setGain(2, StereoChannel::left, 4);
  stereo.setGain(5, StereoChannel::right, -6);
  left.setGlobalGain(1.5);
  // Gives the sides 10 and 9 bands, so the swap has to exchange whole lists and not just gains
  // index by index. The band with -6 moves from index 5 to 4.
  right.removeBand(0);
  // Copies, not references: they must keep the state from before the swap.
  const auto leftBands = left.bands(), rightBands = right.bands();

  stereo.swapChannels();
  // left and right still name the same two objects. The swap exchanges their contents, so
  // references held elsewhere stay valid.
  EXPECT_EQ(left.bands(), rightBands);
  EXPECT_EQ(right.bands(), leftBands);
  EXPECT_EQ(left.globalGain(), 0.0);
  EXPECT_EQ(right.globalGain(), 1.5);
  stereo.swapChannels();
  EXPECT_EQ(left.bands(), leftBands);
  EXPECT_EQ(right.bands(), rightBands);
  EXPECT_EQ(left.globalGain(), 1.5);
}

}  // namespace
}  // namespace pelorin::audio
