/*
 * Runs is_valid_utf8 over one table of short byte strings, well-formed rows first and malformed
 * ones after; a failing row prints its label.
 */
#include "Utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace veltrum::cli {
namespace {

TEST(Utf8, AcceptsWellFormedTextAndRefusesEveryMalformedShape) {
  struct Case {
    // A std::string because one row holds a NUL: built with length 3, it keeps all three bytes.
    std::string text;
    bool valid;
    const char* what;
  };
  // The three overlong rows all spell '/' (0x2F) with too many bytes. ED A0 80 would decode to
  // U+D800, and F4 90 80 80 to U+110000, one past the last code point.
  const Case cases[] = {
      {"", true, "empty"},
      {"plain ascii", true, "ascii"},
      {"canci\xC3\xB3n", true, "two-byte"},
      {"\xE2\x82\xAC", true, "three-byte"},
      {"\xF0\x9F\x8E\xB5", true, "four-byte"},
      {"\xF4\x8F\xBF\xBF", true, "U+10FFFF"},
      {std::string("a\0b", 3), true, "NUL is a character"},
      {"\x80", false, "lone continuation"},
      {"\xC3", false, "cut two-byte"},
      {"\xE2\x82", false, "cut three-byte"},
      {"\xC3\x28", false, "bad continuation"},
      {"\xC0\xAF", false, "overlong two-byte"},
      {"\xE0\x80\xAF", false, "overlong three-byte"},
      {"\xF0\x80\x80\xAF", false, "overlong four-byte"},
      {"\xED\xA0\x80", false, "surrogate"},
      {"\xF4\x90\x80\x80", false, "above U+10FFFF"},
      {"\xF8\x88\x80\x80\x80", false, "five-byte lead"},
      {"\xFF", false, "never a lead"},
  };
  for (const auto& c : cases) EXPECT_EQ(is_valid_utf8(c.text), c.valid) << c.what;
}

}  // namespace
}  // namespace veltrum::cli
