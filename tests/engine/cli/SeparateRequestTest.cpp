/*
 * Feeds request bodies to parse_separate_request and checks either the two strings it returns or
 * the error text. Accepted bodies are compared field by field, while faults in the shape of the
 * request are compared as whole messages with line and column. Syntax errors are only matched
 * against a pattern, so the reader's own wording may vary between the fixed start and the
 * position. Each case stands alone and no state passes between them.
 */
#include "SeparateRequest.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace veltrum::cli {
namespace {

TEST(SeparateRequest, ReadsTheObjectAndTheTwoStringArray) {
  struct Case {
    std::string body;
    const char* input;
    const char* output_dir;
  };
  // Key order, whitespace around tokens and unknown keys must not matter, even when an unknown
  // value nests another "input". The array form goes by position, input first. An empty output_dir
  // passes here and is refused later, when the job runs.
  const Case cases[] = {
      {R"({"input":"/a/song.wav","output_dir":"/tmp/out"})", "/a/song.wav", "/tmp/out"},
      {R"({"output_dir":"o","input":"i"})", "i", "o"},
      {" \n{ \"input\" : \"i\" ,\n \"output_dir\" : \"o\" } \n", "i", "o"},
      {R"({"input":"i","output_dir":"o","extra":{"deep":[1,{"input":5}]},"n":null})", "i", "o"},
      {R"(["i","o"])", "i", "o"},
      {R"({"input":"caf\u00e9 \"q\"","output_dir":""})", "caf\xC3\xA9 \"q\"", ""},
  };
  for (const auto& c : cases) {
    const auto request = parse_separate_request(c.body);
    // The message is streamed only when the assertion fails, so error() is not called on a result
    // that holds a value.
    ASSERT_TRUE(request.has_value()) << c.body << ": " << request.error();
    EXPECT_EQ(request->input, c.input);
    EXPECT_EQ(request->output_dir, c.output_dir);
  }
}

TEST(SeparateRequest, NamesEachFaultAndWhereReadingStopped) {
  struct Case {
    std::string body;
    const char* message;  // exact, position included
  };
  // Columns count from 1 and point to where reading stopped. In {"input":"i","input":"j",...} the
  // second key's closing quote is character 20, so a duplicate is reported before its value is
  // read. A number ends only when the next character is seen: the 5 in {"input":5, is character 10
  // but the error says 11, while a bare 42 stops at 2. With both fields absent, input is the one
  // named.
  const Case cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"  \n ", "EOF while parsing a value at line 2 column 1"},
      {R"({"input":"i")", "EOF while parsing a value at line 1 column 12"},
      {R"({"input":"i"})", "missing field `output_dir` at line 1 column 13"},
      {R"({"output_dir":"o"})", "missing field `input` at line 1 column 18"},
      {R"({})", "missing field `input` at line 1 column 2"},
      {R"({"input":"i","input":"j","output_dir":"o"})", "duplicate field `input` at line 1 column 20"},
      {R"({"input":5,"output_dir":"o"})", "invalid type: integer `5`, expected a string at line 1 column 11"},
      {R"({"input":"i","output_dir":null})",
       "invalid type: null, expected a string at line 1 column 30"},
      {R"({"input":["i"],"output_dir":"o"})",
       "invalid type: sequence, expected a string at line 1 column 10"},
      {R"("just text")", "invalid type: string \"just text\", expected struct SeparateRequest at line 1 column 11"},
      {"42", "invalid type: integer `42`, expected struct SeparateRequest at line 1 column 2"},
      {R"(["i"])", "invalid length 1, expected struct SeparateRequest with 2 elements at line 1 column 5"},
      {R"([])", "invalid length 0, expected struct SeparateRequest with 2 elements at line 1 column 2"},
      {R"(["i","o","x"])", "trailing characters at line 1 column 12"},
      {R"({"input":"i","output_dir":"o"} x)", "trailing characters at line 1 column 32"},
      {"{\"input\":\"i\",\n\"output_dir\":\"o\"}{}", "trailing characters at line 2 column 18"},
  };
  for (const auto& c : cases) {
    const auto request = parse_separate_request(c.body);
    ASSERT_FALSE(request.has_value()) << c.body;
    EXPECT_EQ(request.error(), c.message) << c.body;
  }
}

TEST(SeparateRequest, ReportsSyntaxErrorsWithTheReadersTextAndOurPosition) {
  // One body for each kind of broken syntax: an unquoted key, a trailing comma, an unknown escape,
  // a cut-off literal and a raw control character inside a string. All are a single line, which is
  // why the pattern can fix the line number at 1.
  const std::string bodies[] = {R"({input:"i"})", R"({"input":"i",})", R"({"input":"i\q"})",
                                R"({"input":tru})", "{\"input\":\"\x01\"}"};
  const std::regex shape(R"(^syntax error .+ at line 1 column \d+$)");
  for (const auto& body : bodies) {
    const auto request = parse_separate_request(body);
    ASSERT_FALSE(request.has_value()) << body;
    EXPECT_TRUE(std::regex_match(request.error(), shape)) << request.error();
  }
}

}  // namespace
}  // namespace veltrum::cli
