// The one number formatter: printf semantics, ties, negative zero, values a
// view truncates, and formats it refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "NumberFormat.h"

namespace pelorin::ui {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Case {
  const char* format;
  double value;
  const char* expected;
};

TEST(NumberFormat, FollowsPrintf) {
  const Case cases[] = {
      {"%.0f", 2.5, "2"},            // ties to even, not away from zero
      {"%.0f", 3.5, "4"},
      {"%.0f", -2.5, "-2"},
      {"%.1f", 0.25, "0.2"},         // 0.25 is exact: tie to even
      {"%.1f", 0.35, "0.3"},         // 0.35 is stored below .35
      {"%+.1f", -0.0, "-0.0"},       // negative zero keeps its sign
      {"%+.1f", 0.0, "+0.0"},
      {"%+.1f dB", 3.5, "+3.5 dB"},
      {"%+.1f dB", -12, "-12.0 dB"},
      {"%+.1f", -0.04, "-0.0"},
      {"%.0f%%", 72, "72%"},
      {"Q %.1f", 0.7071, "Q 0.7"},
      {"%.0fk", 1.6, "2k"},
      {"%.1f", kNaN, "nan"},
      {"%+.1f", kInf, "+inf"},
      {"%lld dB", -60, "-60 dB"},
      {"%lld dB", -40.9, "-40 dB"},  // truncated toward zero
      {"%d", 2.99, "2"},
      {"%lld", kNaN, "0"},           // guarded: NaN has no whole number
      {"%lld", kInf, "9223372036854775807"},
      {"%lld", -kInf, "-9223372036854775808"},
      {"%lld", 1e300, "9223372036854775807"},
      {"%5.1f|", 2.25, "  2.2|"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(formatNumber(c.format, c.value), c.expected) << c.value;
  }
}

TEST(NumberFormat, RefusesFormatsWithoutExactlyOneNumericConversion) {
  for (const char* format : {"", "plain", "%s", "%n", "%.1f %.1f", "%*d", "%lf", "%x", "%", "%p"}) {
    SCOPED_TRACE(format);
    EXPECT_EQ(formatNumber(format, 1.0), "");
  }
}

TEST(NumberFormat, FrequencyLabels) {
  const std::pair<double, const char*> cases[] = {
      {1000, "1k"}, {16000, "16k"}, {1600, "2k"}, {500, "500"}, {20, "20"}, {999.6, "1000"}, {2500, "2k"}};
  for (auto [hz, label] : cases) EXPECT_EQ(frequencyLabel(hz), label) << hz;
}

TEST(NumberFormat, TruncationIsGuarded) {
  EXPECT_EQ(truncateToInteger(-3.9), -3);
  EXPECT_EQ(truncateToInteger(kNaN), 0);
  EXPECT_EQ(truncateToInteger(9.3e18), std::numeric_limits<long long>::max());
  EXPECT_EQ(truncateToInteger(-9.3e18), std::numeric_limits<long long>::min());
}

}  // namespace
}  // namespace pelorin::ui
