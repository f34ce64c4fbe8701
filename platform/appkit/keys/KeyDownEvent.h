#pragma once
// One key press as the key monitors report it: the layout-independent key
// code of the physical key, the modifier flags held with it and when it
// happened. Key presses are private to the user: nothing here is ever
// written to the log.
#include <cstdint>

namespace pelorin::appkit {

// Modifier flags of a key event. Only command, option, control and shift
// take part in shortcuts; the others are reported so callers can ignore them.
enum ModifierFlag : std::uint32_t {
  kModifierCapsLock = 1u << 0,
  kModifierShift = 1u << 1,
  kModifierControl = 1u << 2,
  kModifierOption = 1u << 3,   // Alt
  kModifierCommand = 1u << 4,  // Super
  kModifierNumericPad = 1u << 5,
  kModifierFunction = 1u << 6,
  kModifierHelp = 1u << 7,
};

// A key code no key has: keys the table of key codes does not know.
inline constexpr std::uint32_t kUnknownKeyCode = 0xFFFFFFFFu;

struct KeyDownEvent {
  std::uint32_t keyCode = kUnknownKeyCode;
  std::uint32_t modifierFlags = 0;
  // The window system's time of the press, in milliseconds; 0 when unknown.
  // One press seen by both monitors carries the same time in both reports.
  std::uint32_t time = 0;
};

}  // namespace pelorin::appkit
