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
    const std::size_t brk = i < text.size() ? lineBreakAt(text, i) : 1;
    if (brk == 0) continue;
    if (i > start) return text.substr(start, i - start);
    start = i + brk;
    i = start - 1;
  }
  return std::nullopt;
}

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
  if (!number.empty() && number.front() == '+') number.remove_prefix(1);
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (error != std::errc() || end != number.data() + number.size()) return std::nullopt;
  // Only a real TCP port can be talked to.
  if (value < 1 || value > std::numeric_limits<std::uint16_t>::max()) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

bool isValidUtf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    std::size_t extra = 0;
    std::uint32_t point = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1, point = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2, point = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3, point = c & 0x07;
    } else {
      return false;
    }
    if (i + extra >= bytes.size()) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(bytes[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      point = (point << 6) | (next & 0x3F);
    }
    constexpr std::uint32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
    if (point < kSmallest[extra] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

}  // namespace pelorin::stems
