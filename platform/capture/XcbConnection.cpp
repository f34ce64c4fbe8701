/*
 * Connects to the X server, picks the screen that the display name selects, and turns atom and
 * property requests into plain values. cardinals() and text() both reshape the bytes that
 * property() fetches. After construction, a failed request is reported as an absent value, not as
 * an exception.
 */
#include "XcbConnection.h"

#include <cstring>
#include <mutex>

#include "CaptureSettings.h"
#include "CaptureTypes.h"

namespace pelorin::capture {

XcbConnection::XcbConnection() {
  if (accessDeniedForTesting()) throw CaptureError("Screen capture access was denied");
  int screenNumber = 0;
  {
    // Connecting reads the authority file through libXau, which keeps the
    // file's name in a static buffer: two threads connecting at once race on it.
    static std::mutex connecting;
    std::lock_guard lock(connecting);
    connection_ = xcb_connect(nullptr, &screenNumber);
  }
  // xcb_connect returns an object even on failure, and it must still be released. The destructor
  // does not run when a constructor throws, so the failure paths disconnect themselves.
  if (xcb_connection_has_error(connection_)) {
    xcb_disconnect(connection_);
    connection_ = nullptr;
    throw CaptureError("Cannot connect to the display");
  }
  auto it = xcb_setup_roots_iterator(xcb_get_setup(connection_));
  // The number comes from the display name: ":0.1" gives 1, hence one step along the list.
  for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
  screen_ = it.data;
  if (!screen_) {
    xcb_disconnect(connection_);
    throw CaptureError("The display has no screen");
  }
}

XcbConnection::~XcbConnection() {
  if (connection_) xcb_disconnect(connection_);
}

xcb_atom_t XcbConnection::atom(const char* name) {
  auto found = atoms_.find(name);
  if (found != atoms_.end()) return found->second;
  // The 0 lets the server create an unknown atom. A failed request is cached as none too, and
  // property() then answers for it without asking the server.
  Reply<xcb_intern_atom_reply_t> reply(
      xcb_intern_atom_reply(connection_, xcb_intern_atom(connection_, 0, std::strlen(name), name), nullptr));
  const xcb_atom_t value = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  atoms_.emplace(name, value);
  return value;
}

std::optional<std::vector<std::uint8_t>> XcbConnection::property(xcb_window_t window, xcb_atom_t property,
                                                                 xcb_atom_t type) {
  if (property == XCB_ATOM_NONE) return std::nullopt;
  // The length counts 4-byte units, so at most 4 MiB are fetched and a longer value is cut there.
  Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
      connection_, xcb_get_property(connection_, 0, window, property, type, 0, 1 << 20), nullptr));
  // No type means no such property. If the property exists with another type than asked for, the
  // reply names that type but carries no data, and the result is an empty vector.
  if (!reply || reply->type == XCB_ATOM_NONE) return std::nullopt;
  const auto* data = static_cast<const std::uint8_t*>(xcb_get_property_value(reply.get()));
  return std::vector<std::uint8_t>(data, data + xcb_get_property_value_length(reply.get()));
}

std::vector<std::uint32_t> XcbConnection::cardinals(xcb_window_t window, xcb_atom_t property, xcb_atom_t type) {
  std::vector<std::uint32_t> values;
  auto bytes = this->property(window, property, type);
  if (!bytes) return values;
  // Leftover bytes that do not fill a value are dropped: 10 bytes give 2 values.
  values.resize(bytes->size() / 4);
  std::memcpy(values.data(), bytes->data(), values.size() * 4);
  return values;
}

std::optional<std::string> XcbConnection::text(xcb_window_t window, xcb_atom_t property) {
  auto bytes = this->property(window, property);
  if (!bytes) return std::nullopt;
  std::string value(bytes->begin(), bytes->end());
  while (!value.empty() && value.back() == '\0') value.pop_back();
  return value;
}

}  // namespace pelorin::capture
