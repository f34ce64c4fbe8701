#pragma once
// One connection to the X server for capture work, with the helpers the
// content listing and the frame grabber share: atoms, properties, replies
// freed automatically. Not thread-safe: each stream has a connection of its
// own, used on its own queue.
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace pelorin::capture {

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

class XcbConnection {
 public:
  // Throws CaptureError when access is denied or no display can be opened.
  XcbConnection();
  ~XcbConnection();
  XcbConnection(const XcbConnection&) = delete;
  XcbConnection& operator=(const XcbConnection&) = delete;

  xcb_connection_t* get() const { return connection_; }
  xcb_screen_t* screen() const { return screen_; }
  xcb_window_t root() const { return screen_->root; }
  bool broken() const { return xcb_connection_has_error(connection_) != 0; }

  xcb_atom_t atom(const char* name);
  // Raw bytes of a property (any type); nullopt when the window has none.
  std::optional<std::vector<std::uint8_t>> property(xcb_window_t window, xcb_atom_t property,
                                                    xcb_atom_t type = XCB_GET_PROPERTY_TYPE_ANY);
  std::vector<std::uint32_t> cardinals(xcb_window_t window, xcb_atom_t property, xcb_atom_t type);
  std::optional<std::string> text(xcb_window_t window, xcb_atom_t property);

 private:
  xcb_connection_t* connection_ = nullptr;
  xcb_screen_t* screen_ = nullptr;
  std::unordered_map<std::string, xcb_atom_t> atoms_;
};

}  // namespace pelorin::capture
