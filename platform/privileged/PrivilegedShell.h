#pragma once
// Shell lines run with administrator rights: `pkexec /bin/sh -c LINE`, or
// `/bin/sh -c LINE` when the program already runs as root. The line is one
// argument of the shell, never assembled into another command; every path in
// it must be quoted with shellQuote().
#include <expected>
#include <optional>
#include <string>

namespace pelorin::privileged {

// 'path' with each ' inside written as '\'' : safe for any text.
std::string shellQuote(const std::string& text);

class PrivilegedShell {
 public:
  virtual ~PrivilegedShell() = default;
  // Runs `line` and waits for it. Failure (a cancelled password prompt, a
  // failing command) gives a description with the exit status and what the
  // command wrote to its error output.
  virtual std::expected<void, std::string> run(const std::string& line) = 0;
};

class SystemPrivilegedShell final : public PrivilegedShell {
 public:
  // `elevate` false: plain /bin/sh with the program's own rights (tests).
  // `asRoot`: whether the program already has the rights (by default, its
  // effective user is root); when not, the line goes through pkexec, found
  // on PATH.
  explicit SystemPrivilegedShell(bool elevate = true, std::optional<bool> asRoot = std::nullopt)
      : elevate_(elevate), asRoot_(asRoot) {}

  std::expected<void, std::string> run(const std::string& line) override;

 private:
  bool elevate_;
  std::optional<bool> asRoot_;
};

}  // namespace pelorin::privileged
