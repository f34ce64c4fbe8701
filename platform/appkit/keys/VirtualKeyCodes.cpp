#include "VirtualKeyCodes.h"

#include <array>
#include <utility>

#include "KeyDownEvent.h"

namespace pelorin::appkit {

namespace {

// (X11 key code, virtual key code) for the keys of the main block.
constexpr std::array<std::pair<std::uint8_t, std::uint8_t>, 51> kKeys = {{
    {38, 0},  {39, 1},  {40, 2},  {41, 3},  {43, 4},  {42, 5},  {52, 6},  {53, 7},  {54, 8},
    {55, 9},  {56, 11}, {24, 12}, {25, 13}, {26, 14}, {27, 15}, {29, 16}, {28, 17}, {10, 18},
    {11, 19}, {12, 20}, {13, 21}, {15, 22}, {14, 23}, {21, 24}, {18, 25}, {16, 26}, {20, 27},
    {17, 28}, {19, 29}, {35, 30}, {32, 31}, {30, 32}, {34, 33}, {31, 34}, {33, 35}, {36, 36},
    {46, 37}, {44, 38}, {48, 39}, {45, 40}, {47, 41}, {51, 42}, {59, 43}, {61, 44}, {57, 45},
    {58, 46}, {60, 47}, {23, 48}, {65, 49}, {49, 50}, {22, 51},
}};

constexpr std::array<std::uint32_t, 256> buildTable() {
  std::array<std::uint32_t, 256> table{};
  for (auto& code : table) code = kUnknownKeyCode;
  for (const auto& [x11, code] : kKeys) table[x11] = code;
  table[9] = 53;  // Escape
  return table;
}

constexpr auto kTable = buildTable();

// X11 state mask bits.
constexpr std::uint32_t kX11Shift = 1u << 0;
constexpr std::uint32_t kX11Lock = 1u << 1;
constexpr std::uint32_t kX11Control = 1u << 2;
constexpr std::uint32_t kX11Mod1 = 1u << 3;
constexpr std::uint32_t kX11Mod2 = 1u << 4;
constexpr std::uint32_t kX11Mod4 = 1u << 6;

}  // namespace

std::uint32_t virtualKeyCode(std::uint32_t x11KeyCode) {
  return x11KeyCode < kTable.size() ? kTable[x11KeyCode] : kUnknownKeyCode;
}

std::uint32_t modifierFlagsFromX11State(std::uint32_t state) {
  std::uint32_t flags = 0;
  if (state & kX11Shift) flags |= kModifierShift;
  if (state & kX11Lock) flags |= kModifierCapsLock;
  if (state & kX11Control) flags |= kModifierControl;
  if (state & kX11Mod1) flags |= kModifierOption;
  if (state & kX11Mod2) flags |= kModifierNumericPad;
  if (state & kX11Mod4) flags |= kModifierCommand;
  return flags;
}

std::uint32_t modifierFlagsFromQt(Qt::KeyboardModifiers modifiers, std::uint32_t nativeModifiers) {
  std::uint32_t flags = (nativeModifiers & kX11Lock) ? std::uint32_t{kModifierCapsLock} : 0u;
  if (modifiers & Qt::ShiftModifier) flags |= kModifierShift;
  if (modifiers & Qt::ControlModifier) flags |= kModifierControl;
  if (modifiers & Qt::AltModifier) flags |= kModifierOption;
  if (modifiers & Qt::MetaModifier) flags |= kModifierCommand;
  if (modifiers & Qt::KeypadModifier) flags |= kModifierNumericPad;
  return flags;
}

}  // namespace pelorin::appkit
