/*
 * Answers one listing call with blocking X requests: the monitors first, then the client windows
 * one by one, each asked for its attributes, geometry, title, owner and layer. The caller's two
 * filters run once a window's record is filled in, because they depend on its frame, map state and
 * layer. Windows can vanish between two requests, so a missing reply leads to a skipped window or
 * a fallback value, not to an error. Atom names go through the connection's cache, so repeating
 * the listing on one connection saves those round trips.
 */
#include "ShareableContent.h"

#include <xcb/randr.h>
#include <xcb/res.h>

#include <algorithm>
#include <fstream>

#include "XcbConnection.h"

namespace pelorin::capture {

namespace {

std::vector<Display> listDisplays(XcbConnection& x) {
  std::vector<Display> displays;
  // The last argument, 1, asks for active monitors only. The null error pointer drops any X error,
  // so a failed request shows up as a null reply.
  Reply<xcb_randr_get_monitors_reply_t> reply(
      xcb_randr_get_monitors_reply(x.get(), xcb_randr_get_monitors(x.get(), x.root(), 1), nullptr));
  if (reply) {
    auto it = xcb_randr_get_monitors_monitors_iterator(reply.get());
    for (std::uint32_t index = 1; it.rem; xcb_randr_monitor_info_next(&it), ++index) {
      const auto* m = it.data;
      Display d;
      // The name atom as ID does not depend on a monitor's place in the list, so it stays the same
      // when another one is unplugged. A nameless monitor gets its position counted from 1: the
      // second one gets 2.
      d.displayID = m->name != XCB_ATOM_NONE ? m->name : index;
      d.width = m->width;
      d.height = m->height;
      d.frame = Rect{double(m->x), double(m->y), double(m->width), double(m->height)};
      Reply<xcb_get_atom_name_reply_t> name(
          xcb_get_atom_name_reply(x.get(), xcb_get_atom_name(x.get(), m->name), nullptr));
      // The name in the reply has no terminating NUL, so it is copied by its length.
      if (name) d.name.assign(xcb_get_atom_name_name(name.get()), xcb_get_atom_name_name_length(name.get()));
      displays.push_back(std::move(d));
    }
  }
  // A failed request ends up here too, so the list always holds at least one display.
  if (displays.empty()) {  // no RandR monitors: the whole screen is the one display
    const auto* s = x.screen();
    displays.push_back(Display{1, "screen", s->width_in_pixels, s->height_in_pixels,
                               Rect{0, 0, double(s->width_in_pixels), double(s->height_in_pixels)}});
  }
  return displays;
}

// Client windows front to back.
std::vector<xcb_window_t> clientWindows(XcbConnection& x) {
  std::vector<std::uint32_t> ids =
      x.cardinals(x.root(), x.atom("_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW);
  if (ids.empty()) ids = x.cardinals(x.root(), x.atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW);
  // A window manager publishes the client lists; without one, the root's children are taken
  // instead. The server returns them bottom to top, which suits the reversal below.
  if (ids.empty()) {
    Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(x.get(), xcb_query_tree(x.get(), x.root()), nullptr));
    if (tree) {
      const xcb_window_t* children = xcb_query_tree_children(tree.get());
      for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        // The root also has helper windows as children. WM_STATE is set by a window manager and
        // WM_CLASS by the client itself, so either one marks an application's window.
        if (x.property(children[i], x.atom("WM_STATE")) || x.property(children[i], XCB_ATOM_WM_CLASS))
          ids.push_back(children[i]);
      }
    }
  }
  std::reverse(ids.begin(), ids.end());  // both lists run bottom to top
  return ids;
}

// Prefers the process ID the client wrote on its window and otherwise asks the X server which
// client owns the window. 0 means unknown, and applicationOf() relies on that.
pid_t processOf(XcbConnection& x, xcb_window_t window) {
  auto pid = x.cardinals(window, x.atom("_NET_WM_PID"), XCB_ATOM_CARDINAL);
  if (!pid.empty()) return static_cast<pid_t>(pid[0]);
  // Any resource of a client can stand for it here, so the window ID is enough. The server knows a
  // PID only for clients on its own machine.
  xcb_res_client_id_spec_t spec{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
  Reply<xcb_res_query_client_ids_reply_t> reply(
      xcb_res_query_client_ids_reply(x.get(), xcb_res_query_client_ids(x.get(), 1, &spec), nullptr));
  if (!reply) return 0;
  for (auto it = xcb_res_query_client_ids_ids_iterator(reply.get()); it.rem; xcb_res_client_id_value_next(&it)) {
    if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) &&
        xcb_res_client_id_value_value_length(it.data) >= 1)
      return static_cast<pid_t>(*xcb_res_client_id_value_value(it.data));
  }
  return 0;
}

std::optional<RunningApplication> applicationOf(XcbConnection& x, xcb_window_t window) {
  RunningApplication app;
  app.processID = processOf(x, window);
  if (auto wmClass = x.property(window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING)) {
    std::string raw(wmClass->begin(), wmClass->end());
    // WM_CLASS holds two NUL-terminated strings, instance then class. For "editor\0Editor\0" the
    // split is at 6: "editor" becomes the identifier, and the rest loses its trailing NUL to give
    // "Editor".
    const auto split = raw.find('\0');
    app.bundleIdentifier = raw.substr(0, split);
    if (split != std::string::npos) {
      app.applicationName = raw.substr(split + 1);
      while (!app.applicationName.empty() && app.applicationName.back() == '\0') app.applicationName.pop_back();
    }
  }
  // With no class name, the kernel's short process name serves. If the process has ended, the file
  // does not open and the name stays empty.
  if (app.applicationName.empty() && app.processID > 0) {
    std::ifstream comm("/proc/" + std::to_string(app.processID) + "/comm");
    std::getline(comm, app.applicationName);
  }
  // One known fact is enough to keep the entry, even a process ID alone.
  if (app.applicationName.empty() && app.bundleIdentifier.empty() && app.processID == 0) return std::nullopt;
  return app;
}

// Higher numbers stand for windows nearer the front, and 0 is an ordinary window. The type is
// looked at before the state, so a dock that is also kept above gets 20, not 3.
int layerOf(XcbConnection& x, xcb_window_t window, bool overrideRedirect) {
  // Override-redirect windows bypass the window manager, so its hints are not consulted for them.
  if (overrideRedirect) return 101;
  const auto types = x.cardinals(window, x.atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM);
  // A window may list several types in order of preference; the first one known here decides.
  for (auto type : types) {
    if (type == x.atom("_NET_WM_WINDOW_TYPE_DESKTOP")) return -1;
    if (type == x.atom("_NET_WM_WINDOW_TYPE_DOCK")) return 20;
    if (type == x.atom("_NET_WM_WINDOW_TYPE_NOTIFICATION") || type == x.atom("_NET_WM_WINDOW_TYPE_TOOLTIP") ||
        type == x.atom("_NET_WM_WINDOW_TYPE_POPUP_MENU") || type == x.atom("_NET_WM_WINDOW_TYPE_DROPDOWN_MENU") ||
        type == x.atom("_NET_WM_WINDOW_TYPE_MENU"))
      return 25;
  }
  const auto states = x.cardinals(window, x.atom("_NET_WM_STATE"), XCB_ATOM_ATOM);
  if (std::find(states.begin(), states.end(), x.atom("_NET_WM_STATE_ABOVE")) != states.end()) return 3;
  return 0;
}

}  // namespace

ShareableContent fetchShareableContent(XcbConnection& x, bool excludeDesktopWindows, bool onScreenWindowsOnly) {
  ShareableContent content;
  content.displays = listDisplays(x);
  const Rect screen{0, 0, double(x.screen()->width_in_pixels), double(x.screen()->height_in_pixels)};
  for (xcb_window_t id : clientWindows(x)) {
    Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(x.get(), xcb_get_window_attributes(x.get(), id), nullptr));
    Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(x.get(), xcb_get_geometry(x.get(), id), nullptr));
    if (!attributes || !geometry) continue;  // gone meanwhile
    // Geometry is relative to the parent, which is often the window manager's frame. Translating
    // the window's own corner (0, 0) gives root coordinates: a client at (4, 24) in a borderless
    // frame at (100, 100) is found at (104, 124).
    Reply<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(
        x.get(), xcb_translate_coordinates(x.get(), id, x.root(), 0, 0), nullptr));
    Window w;
    w.windowID = id;
    w.frame = Rect{origin ? double(origin->dst_x) : double(geometry->x), origin ? double(origin->dst_y) : double(geometry->y),
                   double(geometry->width), double(geometry->height)};
    w.title = x.text(id, x.atom("_NET_WM_NAME"));
    // Only a missing property falls back to the older one; an empty _NET_WM_NAME remains an empty
    // title.
    if (!w.title) w.title = x.text(id, XCB_ATOM_WM_NAME);
    w.owningApplication = applicationOf(x, id);
    w.windowLayer = layerOf(x, id, attributes->override_redirect);
    // The comparisons are strict: a window whose right edge lies exactly at 0 shows no pixel and
    // does not count.
    const bool intersects = w.frame.maxX() > screen.x && w.frame.x < screen.maxX() && w.frame.maxY() > screen.y &&
                            w.frame.y < screen.maxY();
    // Viewable means that the window and all its ancestors are mapped. A window fully covered by
    // others still counts as on screen.
    w.isOnScreen = attributes->map_state == XCB_MAP_STATE_VIEWABLE && intersects;
    if (onScreenWindowsOnly && !w.isOnScreen) continue;
    // Only the desktop type gets a negative layer from layerOf().
    if (excludeDesktopWindows && w.windowLayer < 0) continue;
    content.windows.push_back(std::move(w));
  }
  return content;
}

// Opens a connection for this one call and closes it on return, also when the listing throws. A
// caller that lists repeatedly keeps its atom cache by passing its own connection.
ShareableContent fetchShareableContent(bool excludeDesktopWindows, bool onScreenWindowsOnly) {
  XcbConnection connection;
  return fetchShareableContent(connection, excludeDesktopWindows, onScreenWindowsOnly);
}

}  // namespace pelorin::capture
