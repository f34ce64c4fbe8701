#include "StereoCellRule.h"

#include <gtest/gtest.h>

#include "StereoEqualizer.h"

namespace pelorin::ui {
namespace {

TEST(StereoCellRule, ADragOverTheBarHeightSpansTheWholeRange) {
  struct Case {
    double start, dy, gain;
  };
  const Case cases[] = {
      {0, -7, 12},    // 7 points up from 0 dB
      {0, -27, 24},   // 20 points further stops at +24
      {0, 7, -12},    // down lowers the gain
      {0, 28, -24},   // the full height: 48 dB
      {-24, -28, 24},
      {10, 0, 10},
      {6, 100, -24},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(stereoDragGain(c.start, c.dy), c.gain) << c.start << " " << c.dy;
}

TEST(StereoCellRule, TheGainBarGrowsFromAStub) {
  const std::pair<double, double> cases[] = {{0, 1.5}, {24, 14}, {-24, 14}, {12, 7}, {1, 1.5}, {3, 1.75}};
  for (const auto& [gain, height] : cases) EXPECT_DOUBLE_EQ(stereoGainBarHeight(gain), height) << gain;
}

TEST(StereoCellRule, EditsGoThroughTheLinkRuleOfTheRow) {
  audio::StereoEqualizer stereo;
  StereoCellRule::setGain(&stereo, 3, 0, 6);  // mono and linked: both sides
  EXPECT_EQ(stereo.rightEqualizer()->bands()[3].gain, 6);
  stereo.setStereoMode(true);
  StereoCellRule::setGain(&stereo, 3, 1, -2);  // stereo: the right row alone
  EXPECT_EQ(stereo.leftEqualizer()->bands()[3].gain, 6);
  EXPECT_EQ(stereo.rightEqualizer()->bands()[3].gain, -2);
  StereoCellRule::setGain(&stereo, 3, 3, 9);  // no such channel
  StereoCellRule::setGain(nullptr, 3, 0, 9);
  EXPECT_EQ(stereo.leftEqualizer()->bands()[3].gain, 6);
}

}  // namespace
}  // namespace pelorin::ui
