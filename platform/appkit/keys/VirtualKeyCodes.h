#pragma once
// Translation from what X11 reports to the program's key codes and modifier
// flags. Key codes name physical keys (the US-layout positions), so a
// shortcut stays on the same key whatever layout the user types with.
#include <QtCore/qnamespace.h>
#include <cstdint>

namespace pelorin::appkit {

// The virtual key code of an X11 key code (the evdev code plus 8, as the X
// server and Qt's native scan code report it); kUnknownKeyCode when the key
// is not in the table.
std::uint32_t virtualKeyCode(std::uint32_t x11KeyCode);

// Modifier flags from an X11 key-event state mask, with the usual modifier
// assignment: Mod1 is Alt (option), Mod4 is Super (command), Mod2 is Num Lock.
std::uint32_t modifierFlagsFromX11State(std::uint32_t state);

// Modifier flags from Qt's view of a key event. Caps lock is not a Qt
// modifier; it comes from the X11 state when the event has one.
std::uint32_t modifierFlagsFromQt(Qt::KeyboardModifiers modifiers, std::uint32_t nativeModifiers);

}  // namespace pelorin::appkit
