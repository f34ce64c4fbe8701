#pragma once
// Asks the window manager to keep a window on every workspace and above
// the others (the EWMH sticky and above states, and the all-desktops
// desktop number). Set before the window is first mapped; a no-op off X11.
#include <QWindow>

namespace pelorin::ui::recording {

void keepOnEveryWorkspaceAbove(QWindow& window);
// Waits until the X server has handled every request sent so far, so other
// connections see the window as it now is. A no-op off X11.
void syncWithWindowSystem();

}  // namespace pelorin::ui::recording
