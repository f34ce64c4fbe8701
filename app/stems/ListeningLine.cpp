/*
 * Narrows a view of the engine's output step by step: the text after the prefix, its first
 * non-empty line, that line's last non-empty piece, then the number in it. A step that finds
 * nothing ends the parse with nullopt. Nothing is copied on the way, so the views stay valid only
 * as long as the caller's text.
 */
#include "ListeningLine.h"

#include <charconv>
#include <limits>
#include <string>
#include <vector>

namespace pelorin::stems {

namespace {

// Length of the line break starting at `i`, 0 when there is none.
std::size_t lineBreakAt(std::string_view text, std::size_t i) {
  const auto c = static_cast<unsigned char>(text[i]);
  if (c == '\n' || c == '\v' || c == '\f' || c == '\r') return 1;
  const std::string_view rest = text.substr(i);
  if (rest.starts_with("\xC2\x85")) return 2;                                        // U+0085
  if (rest.starts_with("\xE2\x80\xA8") || rest.starts_with("\xE2\x80\xA9")) return 3;  // U+2028, U+2029
  return 0;
}

std::optional<std::string_view> firstLine(std::string_view text) {
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    // The end of the text counts as a break, so a last line without one is returned too.
    const std::size_t brk = i < text.size() ? lineBreakAt(text, i) : 1;
    if (brk == 0) continue;
    if (i > start) return text.substr(start, i - start);
    start = i + brk;
    // The loop's ++i then lands on start. In "\r\n" the "\n" ends an empty line, which is skipped.
    i = start - 1;
  }
  return std::nullopt;
}

// Empty pieces never replace an earlier one: "host:8080:" gives "8080". A line without the
// separator is one piece.
std::optional<std::string_view> lastPiece(std::string_view line, char separator) {
  std::optional<std::string_view> last;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= line.size(); ++i) {
    if (i < line.size() && line[i] != separator) continue;
    if (i > start) last = line.substr(start, i - start);
    start = i + 1;
  }
  return last;
}

}  // namespace

std::optional<std::uint16_t> parseListeningLine(std::string_view text) {
  const std::size_t at = text.find(kListeningPrefix);
  if (at == std::string_view::npos) return std::nullopt;
  const auto line = firstLine(text.substr(at + kListeningPrefix.size()));
  if (!line) return std::nullopt;
  auto piece = lastPiece(*line, ':');
  if (!piece) return std::nullopt;
  std::string_view number = *piece;
  while (!number.empty() && (number.front() == ' ' || number.front() == '\t')) number.remove_prefix(1);
  while (!number.empty() && (number.back() == ' ' || number.back() == '\t')) number.remove_suffix(1);
  // from_chars accepts a minus sign but no plus.
  if (!number.empty() && number.front() == '+') number.remove_prefix(1);
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  // The whole piece must be consumed, so "8080x" is refused.
  if (error != std::errc() || end != number.data() + number.size()) return std::nullopt;
  // Only a real TCP port can be talked to.
  if (value < 1 || value > std::numeric_limits<std::uint16_t>::max()) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

}  // namespace pelorin::stems
