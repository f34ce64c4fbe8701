#pragma once
// One shortcut binding: a physical key, the modifiers held with it and the
// action it triggers.
#include <cstdint>

#include "HotkeyAction.h"
#include "core/Uuid.h"

namespace pelorin::shell {

// Modifier bits of a binding.
enum HotkeyModifier : std::uint32_t {
  kHotkeyCommand = 0x100,
  kHotkeyShift = 0x200,
  kHotkeyOption = 0x800,
  kHotkeyControl = 0x1000,
};

struct Hotkey {
  Uuid id;
  HotkeyAction action = HotkeyAction::toggleEQ;
  std::uint32_t keyCode = 0;
  std::uint32_t modifiers = 0;
};

}  // namespace pelorin::shell
