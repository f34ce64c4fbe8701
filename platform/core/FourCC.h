#pragma once
// Four-character codes: the 32-bit selectors, scopes and status codes of the
// audio system, written as 'abcd' in logs and tests.
#include <cstdint>
#include <string>
#include <string_view>

namespace pelorin {

using FourCC = std::uint32_t;

// Big-endian packing: "abcd" -> 0x61626364, the value of the literal 'abcd'.
constexpr FourCC fourcc(std::string_view code) {
  FourCC value = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    const unsigned char c = i < code.size() ? static_cast<unsigned char>(code[i]) : ' ';
    value = (value << 8) | c;
  }
  return value;
}

// Printable form: the four characters when all are printable, else the number.
inline std::string fourccToString(FourCC code) {
  char chars[4];
  for (int i = 0; i < 4; ++i) {
    chars[i] = static_cast<char>((code >> (24 - 8 * i)) & 0xFF);
    if (chars[i] < 0x20 || chars[i] > 0x7E) return std::to_string(static_cast<std::int32_t>(code));
  }
  return std::string(chars, 4);
}

}  // namespace pelorin
