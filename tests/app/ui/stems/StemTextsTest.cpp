// The stem views' texts: play times, stem names, percentages, analysis values
// and when a song may be imported.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "StemTexts.h"

namespace pelorin::ui::stems {
namespace {

// Checks the pure text and lookup functions behind the stem views against tables of inputs and
// expected results. The functions share no state, so the cases can run in any order. Most of the
// rows sit on an edge: values that are not finite, rounding limits, unknown stems and missing
// values.
TEST(StemTextsTest, TimeText) {
  // Seconds are cut, not rounded, so 59.9 shows 0:59. Minutes run on past an hour: 3725 = 62 × 60
  // + 5 gives 62:05.
  const std::vector<std::pair<double, QString>> cases = {
      {0, "0:00"},
      {-3, "0:00"},
      {std::numeric_limits<double>::quiet_NaN(), "0:00"},
      {std::numeric_limits<double>::infinity(), "0:00"},
      {59.9, "0:59"},
      {61, "1:01"},
      {3725, "62:05"},
  };
  for (const auto& [seconds, text] : cases) EXPECT_EQ(timeText(seconds), text) << seconds;
}

TEST(StemTextsTest, DisplayNames) {
  // Known stems match by exact case, so "Drums" is not translated. Other names get a capital at
  // each word and small letters after it.
  const std::vector<std::pair<QString, QString>> cases = {
      {"vocals", "Vocales"}, {"drums", "Batería"},  {"bass", "Bajo"},
      {"other", "Otros"},    {"guitar", "Guitarra"}, {"piano", "Piano"},
      {"strings", "Strings"}, {"Drums", "Drums"},   {"lead VOCALS", "Lead Vocals"},
  };
  for (const auto& [stem, shown] : cases) EXPECT_EQ(displayName(stem), shown) << stem.toStdString();
}

TEST(StemTextsTest, PercentagesAndAnalysisValues) {
  // Cut rather than rounded, so 100 % appears only when the work is complete.
  EXPECT_EQ(progressPercentText(0.999), "99 %");
  EXPECT_EQ(progressPercentText(1), "100 %");
  EXPECT_EQ(progressPercentText(0), "0 %");
  EXPECT_EQ(gainPercentText(1.0), "100 %");
  EXPECT_EQ(gainPercentText(1.5), "150 %");
  EXPECT_EQ(gainPercentText(0.333), "33 %");
  EXPECT_EQ(bpmText(119.5), "120");
  EXPECT_EQ(bpmText(120.4), "120");
  // Halves go up; rounding to the even neighbour would give 120 here.
  EXPECT_EQ(bpmText(120.5), "121");
  EXPECT_EQ(bpmText(std::nullopt), "\u2014");
  EXPECT_EQ(lufsText(-14.04), "-14.0");
  EXPECT_EQ(peakText(-3.04), "-3.0 dB");
  EXPECT_EQ(keyText(std::string("C# Minor")), "C# Minor");
  EXPECT_EQ(keyText(std::nullopt), "\u2014");
}

TEST(StemTextsTest, ImportIsOfferedOnlyWhileNoRunIsUnderWay) {
  for (const char* phase : {"idle", "ready", "failed"}) EXPECT_TRUE(importEnabledDuring(phase)) << phase;
  for (const char* phase : {"downloadingModel", "preparing", "separating"}) EXPECT_FALSE(importEnabledDuring(phase)) << phase;
}

TEST(StemTextsTest, StemColours) {
  // A stem without a colour of its own gives -1.
  const std::vector<std::pair<QString, int>> cases = {
      {"vocals", 0}, {"drums", 3}, {"bass", 6}, {"other", 9}, {"guitar", 4}, {"piano", 7}, {"strings", -1},
  };
  for (const auto& [stem, index] : cases) EXPECT_EQ(studioStemColorIndex(stem), index) << stem.toStdString();
}

}  // namespace
}  // namespace pelorin::ui::stems
