/*
 * Sets window manager properties straight through the xcb connection that Qt already has open, and
 * offers a way to wait until the server has caught up. Both functions return at once when there is
 * no such connection.
 */
#include "X11WindowStates.h"

#include <QGuiApplication>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace pelorin::ui::recording {

namespace {

// The connection belongs to Qt, so callers must not close it.
xcb_connection_t* qtConnection() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->connection() : nullptr;
}

// Waits for the server's answer. The 0 asks for the atom to be created if it does not exist; a
// failed request gives XCB_ATOM_NONE.
xcb_atom_t atom(xcb_connection_t* c, const char* name) {
  xcb_intern_atom_reply_t* reply =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name), nullptr);
  if (!reply) return XCB_ATOM_NONE;
  const xcb_atom_t result = reply->atom;
  std::free(reply);
  return result;
}

}  // namespace

void keepOnEveryWorkspaceAbove(QWindow& window) {
  xcb_connection_t* c = qtConnection();
  if (!c) return;
  // winId() creates the native window if there is none yet, so the properties have something to be
  // set on.
  const auto id = xcb_window_t(window.winId());
  const xcb_atom_t states[] = {atom(c, "_NET_WM_STATE_STICKY"), atom(c, "_NET_WM_STATE_ABOVE")};
  // Replace mode discards any states already in the property.
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, atom(c, "_NET_WM_STATE"), XCB_ATOM_ATOM, 32, 2, states);
  const std::uint32_t allDesktops = 0xFFFFFFFF;
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, atom(c, "_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL, 32, 1,
                      &allDesktops);
  // xcb buffers requests, so without the flush they could stay unsent.
  xcb_flush(c);
}

void syncWithWindowSystem() {
  xcb_connection_t* c = qtConnection();
  if (!c) return;
  // The focus itself is of no interest: the server handles a connection's requests in order, so a
  // reply to this one means the earlier ones are done. The reply is the caller's to free.
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

}  // namespace pelorin::ui::recording
