#pragma once
// Lists what can be recorded: the monitors of the X screen and its client
// windows (the window manager's client list; without a window manager, the
// top-level windows that name themselves with WM_STATE or WM_CLASS).
#include "CaptureTypes.h"

namespace pelorin::capture {

class XcbConnection;

// Throws CaptureError when access is denied or the display cannot be reached.
ShareableContent fetchShareableContent(bool excludeDesktopWindows, bool onScreenWindowsOnly);
ShareableContent fetchShareableContent(XcbConnection& connection, bool excludeDesktopWindows,
                                       bool onScreenWindowsOnly);

}  // namespace pelorin::capture
