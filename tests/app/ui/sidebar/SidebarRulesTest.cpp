// The control panel's rules as tables: the block bar's drag, the readout
// texts, the meter clamp, the preset label and the headset settings test.
#include "SidebarRules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace pelorin::ui::sidebar {
namespace {

TEST(SidebarRulesTest, DragMapsTheBarOntoZeroToOneAndAHalfBelowTheLimit) {
  struct Case {
    double x, width, maxVolume, expected;
  };
  const Case cases[] = {
      {0, 200, 1.5, 0.0},       // left edge
      {-30, 200, 1.5, 0.0},     // left of the bar
      {100, 200, 1.5, 0.75},    // middle
      {200, 200, 1.5, 1.5},     // right edge
      {500, 200, 1.5, 1.5},     // beyond it
      {200, 200, 1.0, 1.0},     // never above the limit
      {150, 200, 1.0, 1.0},     // 1.125 capped
      {100, 200, 1.0, 0.75},    // below the limit: unchanged
      {0.5, 0, 1.5, 0.75},      // width below 1 divides by 1
      {0.5, -10, 1.5, 0.75},
      {40, 80, 1.5, 0.75},      // the measured width, not the initial 200
  };
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(dragVolume(c.x, c.width, c.maxVolume), c.expected) << c.x << " / " << c.width;
}

TEST(SidebarRulesTest, VolumeAndLimitReadoutsTruncateTheirPercentage) {
  EXPECT_EQ(percentText(1.2), "120");
  EXPECT_EQ(percentText(0.999), "99");
  EXPECT_EQ(percentText(1.5), "150");
  EXPECT_EQ(percentText(0), "0");
  EXPECT_EQ(limitText(1.05), "105 %");
  EXPECT_EQ(limitText(1.5), "150 %");
  EXPECT_EQ(limitText(1.0), "100 %");
  EXPECT_EQ(limitText(0.1), "10 %");
}

TEST(SidebarRulesTest, BalanceTextNamesTheSideOutsideTheCentre) {
  struct Case {
    double balance;
    const char* text;
  };
  const Case cases[] = {
      {0, "Centro · 0.0"},  {0.015, "Centro · 0.0"}, {-0.0199, "Centro · 0.0"}, {0.02, "R · 0.0"},
      {-0.02, "L · 0.0"},   {-0.3, "L · 0.3"},       {0.5, "R · 0.5"},          {1, "R · 1.0"},
      {-1, "L · 1.0"},
  };
  for (const auto& c : cases) EXPECT_EQ(balanceText(c.balance), QString::fromUtf8(c.text)) << c.balance;
  // The separator is the middle dot with a space on each side.
  EXPECT_EQ(balanceText(0.5).at(1), QChar(' '));
  EXPECT_EQ(balanceText(0.5).at(2), QChar(0x00B7));
}

TEST(SidebarRulesTest, GainTextRoundsToWholePercent) {
  EXPECT_EQ(gainText(0.8), "80 %");
  EXPECT_EQ(gainText(1), "100 %");
  EXPECT_EQ(gainText(0), "0 %");
  EXPECT_EQ(gainText(0.456), "46 %");
}

TEST(SidebarRulesTest, MeterLevelIsClampedAndNotANumberIsSilence) {
  struct Case {
    double peak, level;
  };
  const Case cases[] = {{0, 0},   {-0.5, 0}, {0.25, 0.25}, {1, 1}, {3.5, 1},
                        {std::numeric_limits<double>::quiet_NaN(), 0},
                        {std::numeric_limits<double>::infinity(), 1},
                        {-std::numeric_limits<double>::infinity(), 0}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(meterLevel(c.peak), c.level) << c.peak;
}

TEST(SidebarRulesTest, PresetLabelIsTheNameInsideTheListElseCustom) {
  const QStringList names{"Plano", "Rock", "Jazz"};
  EXPECT_EQ(presetLabel(names, 0), "Plano");
  EXPECT_EQ(presetLabel(names, 2), "Jazz");
  EXPECT_EQ(presetLabel(names, 3), "Personalizado");
  EXPECT_EQ(presetLabel(names, 99), "Personalizado");
  EXPECT_EQ(presetLabel(names, -1), "Personalizado");
  EXPECT_EQ(presetLabel({}, 0), "Personalizado");
}

TEST(SidebarRulesTest, HeadphoneSettingsForNamesHoldingTheWordInAnyCase) {
  struct Case {
    quint32 id;
    const char* name;
    bool offered;
  };
  const Case cases[] = {
      {7, "AirPods Pro", true},       {7, "AIRPODS", true},        {7, "Ana's airpods max", true},
      {7, "MyAirPodsCase", true},     {7, "Speakers", false},      {7, "Air Pods", false},
      {7, "", false},                 {0, "AirPods Pro", false},   // nothing selected
  };
  for (const auto& c : cases)
    EXPECT_EQ(offersHeadphoneSettings(c.id, QString::fromUtf8(c.name)), c.offered) << c.name;
}

}  // namespace
}  // namespace pelorin::ui::sidebar
