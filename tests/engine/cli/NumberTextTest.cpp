/*
 * Pins three ways of turning numbers into text: JSON numbers from doubles, the shortest text of a
 * float, and a float with a fixed count of decimals. They differ on purpose in exponents, in the
 * point of whole numbers and in values that are not finite, so one cannot stand in for another.
 */
#include "NumberText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace veltrum::cli {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(JsonNumberText, WritesTheShortestDoubleTextWithTheProtocolsLayout) {
  struct Case {
    double value;
    const char* text;
  };
  // Whole numbers keep ".0", and a positive exponent carries a plus sign: 1e15 is written out,
  // 1e16 becomes "1e+16". The casts show that a widened float keeps its float error, as in
  // 0.10000000149011612.
  const Case cases[] = {
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {1.0, "1.0"},
      {120.0, "120.0"},
      {-3.0, "-3.0"},
      {0.5, "0.5"},
      {static_cast<double>(1.0f / 3.0f), "0.3333333432674408"},
      {static_cast<double>(-14.2f), "-14.199999809265137"},
      {static_cast<double>(0.1f), "0.10000000149011612"},
      // Exponent -5 is the last written without an exponent, 15 likewise.
      {0.00006103515625, "0.00006103515625"},
      {0.00001, "0.00001"},
      {1e-6, "1e-6"},
      {1e-7, "1e-7"},
      {7.62939453125e-06, "7.62939453125e-6"},
      {1125899906842624.0, "1125899906842624.0"},
      {1e15, "1000000000000000.0"},
      {1e16, "1e+16"},
      {18014398509481984.0, "1.8014398509481984e+16"},
      {-2.5e20, "-2.5e+20"},
      {1e300, "1e+300"},
  };
  for (const auto& c : cases) EXPECT_EQ(json_number_text(c.value), c.text) << c.text;
}

TEST(JsonNumberText, WritesValuesThatAreNotFiniteAsNull) {
  EXPECT_EQ(json_number_text(kInf), "null");
  EXPECT_EQ(json_number_text(-kInf), "null");
  EXPECT_EQ(json_number_text(kNaN), "null");
}

// Here the digits need only identify the float, so 0.1f gives "0.1", where the same value widened
// to double needs seventeen digits.
TEST(ShortestFloatText, NeverUsesExponentsAndDropsThePointOfWholeNumbers) {
  struct Case {
    float value;
    const char* text;
  };
  const Case cases[] = {
      {120.0f, "120"}, {59.0f, "59"},    {0.0f, "0"},       {0.1f, "0.1"},
      {97.5f, "97.5"}, {1e-7f, "0.0000001"},
      {kInf, "inf"},   {-kInf, "-inf"},  {kNaN, "NaN"},
  };
  for (const auto& c : cases) EXPECT_EQ(shortest_float_text(c.value), c.text) << c.text;
}

TEST(FixedFloatText, RoundsTheExactValueWithTiesToEven) {
  struct Case {
    float value;
    int decimals;
    const char* text;
  };
  const Case cases[] = {
      {-14.0f, 1, "-14.0"},  {-14.25f, 1, "-14.2"},  {-14.75f, 1, "-14.8"},
      // 0.855f x 100 in float arithmetic is exactly 85.5; 0.125 x 100 is 12.5.
      {0.855f * 100.0f, 0, "86"}, {0.125f * 100.0f, 0, "12"}, {0.8534f * 100.0f, 0, "85"},
      // -6.05f lies just beyond -6.05, so it is no tie.
      {-6.05f, 1, "-6.1"},   {0.0f, 0, "0"},
      {kInf, 1, "inf"},      {-kInf, 0, "-inf"},    {kNaN, 1, "NaN"},
  };
  for (const auto& c : cases) EXPECT_EQ(fixed_float_text(c.value, c.decimals), c.text) << c.text;
}

}  // namespace
}  // namespace veltrum::cli
