#pragma once
// The engine's error value: a chain of messages, outermost first. A failure
// starts as one message (the root cause) and callers wrap it in context as it
// travels up, so the report reads from what was being done down to why it
// failed.
#include <expected>
#include <string>
#include <vector>

namespace veltrum {

class Error {
 public:
  explicit Error(std::string message) : chain_{std::move(message)} {}

  // The system's message for an errno value.
  static Error from_errno(int error_number);

  // The same error wrapped in one more (outer) message.
  Error context(std::string outer) const&;
  Error context(std::string outer) &&;

  // The outermost message: what a caller that keeps one line shows.
  const std::string& message() const { return chain_.front(); }
  // Every message, outermost first.
  const std::vector<std::string>& chain() const { return chain_; }

  // The report the command line prints: "Error: " and the outermost message;
  // then, when there are causes, an empty line, "Caused by:" and one line per
  // cause, outermost first, indented four blanks (or numbered "    0: " when
  // there are two or more); ends with a line feed.
  std::string report() const;

 private:
  std::vector<std::string> chain_;
};

// What a failed allocation becomes (a caller catches std::bad_alloc).
inline constexpr const char* kOutOfMemory = "out of memory";

template <typename T>
using Result = std::expected<T, Error>;

// Wraps the error of a failed result in `outer`; a success passes through.
template <typename T>
Result<T> with_context(Result<T>&& result, const std::string& outer) {
  if (!result) return std::unexpected(std::move(result).error().context(outer));
  return std::move(result);
}

}  // namespace veltrum
