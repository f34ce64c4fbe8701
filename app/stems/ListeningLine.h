#pragma once
// Reading the engine's "VELTRUM_LISTENING <address>:<port>" line from its
// standard output: the port parser, and (from Utf8.h) the check that a byte
// buffer is whole UTF-8 (output read in pieces may end inside a character).
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/Utf8.h"

namespace pelorin::stems {

inline constexpr std::string_view kListeningPrefix = "VELTRUM_LISTENING ";

// The port after the first "VELTRUM_LISTENING " in `text`: the first line
// after it, its last ":"-separated piece, blanks trimmed, read as a decimal
// integer. Nothing when any step finds nothing, or the number is no TCP port.
std::optional<std::uint16_t> parseListeningLine(std::string_view text);

}  // namespace pelorin::stems
