/*
 * Pins the exact text JsonValue::dump produces, since the comparisons are on whole strings: member
 * order, spacing, number layout and escapes. Values are built from nested initializer lists,
 * literals and optionals, so the tests also cover the conversions into JsonValue.
 */
#include "JsonValue.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

namespace veltrum::cli {
namespace {

using Object = JsonValue::Object;
using Array = JsonValue::Array;

// Names compare as unsigned bytes: "Zed" (0x5A) comes before "model_loaded" (0x6D), and the name
// starting with 0xC3 comes last. Compared as signed char, that one would come first.
TEST(JsonValue, WritesCompactlyWithMembersInByteOrderOfTheirNames) {
  const JsonValue value(Object{{"status", "ok"},
                               {"stems", Array{"drums", "bass"}},
                               {"model_loaded", true},
                               {"Zed", nullptr},
                               {"\xC3\xA9t\xC3\xA9", false},
                               {"version", "0.1.0"},
                               {"nested", Object{{"b", 1.0f}, {"a", Array{}}}}});
  EXPECT_EQ(value.dump(),
            R"({"Zed":null,"model_loaded":true,"nested":{"a":[],"b":1.0},)"
            R"("status":"ok","stems":["drums","bass"],"version":"0.1.0",)"
            "\"\xC3\xA9t\xC3\xA9\":false}");
}

// Floats are widened to double before they are written, so -14.2f shows the digits of its nearest
// float. Infinity has no JSON form and becomes null, just like an empty optional.
TEST(JsonValue, WritesAbsentOptionalsAsNullAndFloatsByTheNumberRules) {
  const std::optional<float> none;
  const std::optional<float> lufs = -14.2f;
  const std::optional<std::string> key = "C# Minor";
  const JsonValue value(Object{{"lufs", lufs},
                               {"bpm", none},
                               {"key", key},
                               {"peak", std::numeric_limits<float>::infinity()},
                               {"progress", 1.0f / 3.0f}});
  EXPECT_EQ(value.dump(),
            R"({"bpm":null,"key":"C# Minor","lufs":-14.199999809265137,"peak":null,)"
            R"("progress":0.3333333432674408})");
}

TEST(JsonValue, EscapesOnlyQuotesBackslashesAndControlCharacters) {
  struct Case {
    std::string text;
    const char* json;
  };
  // The case with a zero byte passes its length, 3, because a string built from the bare literal
  // would end at once. Byte 0x7f and text beyond ASCII must come out unchanged.
  const Case cases[] = {
      {"a\"b\\c", R"("a\"b\\c")"},
      {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
      {std::string("\x00\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
      {"/ \x7f \xC3\xB1 \xE2\x80\xA8", "\"/ \x7f \xC3\xB1 \xE2\x80\xA8\""},
  };
  for (const auto& c : cases) EXPECT_EQ(JsonValue(c.text).dump(), c.json) << c.json;
}

}  // namespace
}  // namespace veltrum::cli
