/*
 * Pins how errors stack up and how they are printed. Each context wraps the error before it, so
 * the newest is the message and the root cause ends the chain; report() then lays that chain out
 * as text.
 */
#include "Error.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace veltrum {
namespace {

TEST(Error, ContextWrapsOutermostFirst) {
  Error error = Error("No such file or directory").context("opening WAV a.wav").context("loading song");
  EXPECT_EQ(error.message(), "loading song");
  EXPECT_EQ(error.chain(), (std::vector<std::string>{"loading song", "opening WAV a.wav", "No such file or directory"}));

  const Error root("root");
  const Error wrapped = root.context("outer");  // the original stays as it was
  EXPECT_EQ(root.chain().size(), 1u);
  EXPECT_EQ(wrapped.chain().size(), 2u);

  // with_context adds its line only to a failure; a result that holds a value passes through with
  // the value intact.
  Result<int> failed = std::unexpected(Error("inner"));
  EXPECT_EQ(with_context(std::move(failed), "outer").error().chain(), (std::vector<std::string>{"outer", "inner"}));
  EXPECT_EQ(with_context(Result<int>(7), "outer").value(), 7);
  EXPECT_EQ(Error::from_errno(ENOENT).message(), "No such file or directory");
}

TEST(Error, ReportLayout) {
  // A single cause is printed without a number, while two or more are numbered from 0. Further
  // lines of a multi-line cause are indented to line up with its first line.
  struct Case {
    Error error;
    std::string report;
  } cases[] = {
      {Error("bind: Address already in use"), "Error: bind: Address already in use\n"},
      {Error("Not a directory").context("creating output dir out"),
       "Error: creating output dir out\n\nCaused by:\n    Not a directory\n"},
      {Error("two\nlines").context("middle").context("top"),
       "Error: top\n\nCaused by:\n    0: middle\n    1: two\n       lines\n"},
      {Error("cause\nsecond line").context("top"), "Error: top\n\nCaused by:\n    cause\n    second line\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.error.report(), c.report);
}

}  // namespace
}  // namespace veltrum
