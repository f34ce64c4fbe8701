/*
 * Carries a failure as a chain of messages, outermost first. Each call to context puts a wider
 * explanation in front, and report prints the front message as the error and the rest as its
 * causes.
 */
#include "Error.h"

#include <cstdio>
#include <cstring>

namespace veltrum {
namespace {

// Appends `text`, indenting every line after the first by `indent` blanks.
void append_indented(std::string& out, const std::string& text, std::size_t indent) {
  for (char c : text) {
    out += c;
    if (c == '\n') out.append(indent, ' ');
  }
}

}  // namespace

Error Error::from_errno(int error_number) { return Error(std::strerror(error_number)); }

// Works on a copy through the rvalue overload, so this error keeps its own chain.
Error Error::context(std::string outer) const& { return Error(*this).context(std::move(outer)); }

Error Error::context(std::string outer) && {
  chain_.insert(chain_.begin(), std::move(outer));
  return std::move(*this);
}

std::string Error::report() const {
  std::string out = "Error: " + chain_.front();
  if (chain_.size() > 1) {
    out += "\n\nCaused by:";
    // A single cause stands without a number; two or more are counted from 0.
    const bool numbered = chain_.size() > 2;
    for (std::size_t i = 1; i < chain_.size(); ++i) {
      out += '\n';
      if (numbered) {
        char label[32];
        std::snprintf(label, sizeof label, "%5zu: ", i - 1);
        out += label;
      } else {
        out += "    ";
      }
      // Later lines of a message align with its first: the label takes five places, a colon and a
      // blank, hence 7.
      append_indented(out, chain_[i], numbered ? 7 : 4);
    }
  }
  out += '\n';
  return out;
}

}  // namespace veltrum
