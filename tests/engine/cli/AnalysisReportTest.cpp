/*
 * Hands hand-built analysis results to analysis_report and compares the whole returned text, so a
 * changed label, space, rounding or dash for an absent value fails the test.
 */
#include "AnalysisReport.h"

#include <gtest/gtest.h>

#include <limits>

namespace veltrum::cli {
namespace {

TEST(AnalysisReport, PrintsFourLinesInTheirNumberFormats) {
  struct Case {
    AnalysisResult result;
    const char* text;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The results are filled by position: key, key confidence as a fraction, tempo, loudness, peak.
  // -23.75 is exact in binary as well, so its tie goes to the even digit and prints as -23.8.
  const Case cases[] = {
      {{"C# Minor", 0.8534f, 120.0f, -14.0f, -0.3f},
       "bpm:  120\nkey:  C# Minor (85% conf)\nlufs: -14.0 LUFS\npeak: -0.3 dBFS\n"},
      {{}, "bpm:  -\nkey:  - (0% conf)\nlufs: -\npeak: -\n"},
      // 0.855 x 100 in float is 85.5 and rounds to even 86; 12.5 to even 12;
      // -14.25 is exact and rounds to even -14.2.
      {{"A Major", 0.855f, 97.0f, -14.25f, -6.0206f},
       "bpm:  97\nkey:  A Major (86% conf)\nlufs: -14.2 LUFS\npeak: -6.0 dBFS\n"},
      {{std::nullopt, 0.125f, std::nullopt, -23.75f, 0.0f},
       "bpm:  -\nkey:  - (12% conf)\nlufs: -23.8 LUFS\npeak: 0.0 dBFS\n"},
      {{"B Minor", 1.0f, 215.0f, std::nullopt, 6.02f},
       "bpm:  215\nkey:  B Minor (100% conf)\nlufs: -\npeak: 6.0 dBFS\n"},
      {{"E Major", nan, nan, -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity()},
       "bpm:  NaN\nkey:  E Major (NaN% conf)\nlufs: -inf LUFS\npeak: inf dBFS\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(analysis_report(c.result), c.text);
}

}  // namespace
}  // namespace veltrum::cli
