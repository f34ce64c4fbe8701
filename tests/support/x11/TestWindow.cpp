/*
 * Puts a striped window on an X display over a connection of its own. The stripes are drawn once
 * into a pixmap that becomes the window's background, so the server repaints them without an event
 * loop here. Calls that change the window end by waiting for a reply; the server handles a
 * connection's requests in order, so the change has been processed by then.
 */
#include "TestWindow.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace pelorin::testing {

TestWindow::TestWindow(int x, int y, int width, int height, std::vector<Stripe> stripes, std::string title,
                       std::string instance, std::string className)
    : width_(width), height_(height) {
  connection_ = xcb_connect(nullptr, nullptr);
  // xcb_connect() returns an object even on failure, so the error has to be asked for.
  if (xcb_connection_has_error(connection_)) throw std::runtime_error("no X display");
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
  window_ = xcb_generate_id(connection_);
  xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen->root, x, y, width, height, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
  xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                      title.size(), title.data());
  // WM_CLASS is two NUL-terminated strings in one property; the defaults give 24 bytes.
  const std::string wmClass = instance + '\0' + className + '\0';
  xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                      wmClass.size(), wmClass.data());
  // Set before mapping, so the window already has its pattern when it first appears.
  setStripes(stripes);
  xcb_map_window(connection_, window_);
  xcb_flush(connection_);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (;;) {
    auto* attributes =
        xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, window_), nullptr);
    const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(attributes);
    if (viewable) break;
    if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("test window never mapped");
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

TestWindow::~TestWindow() {
  destroy();
  xcb_disconnect(connection_);
}

// Clearing `window_` makes a second call harmless, so the destructor can follow an explicit
// destroy().
void TestWindow::destroy() {
  if (!window_) return;
  xcb_destroy_window(connection_, window_);
  std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));  // round trip
  window_ = 0;
}

void TestWindow::setStripes(const std::vector<Stripe>& stripes) {
  stripes_ = stripes;
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
  const xcb_pixmap_t pixmap = xcb_generate_id(connection_);
  xcb_create_pixmap(connection_, screen->root_depth, pixmap, window_, width_, height_);
  const xcb_gcontext_t gc = xcb_generate_id(connection_);
  xcb_create_gc(connection_, gc, pixmap, 0, nullptr);
  // Repeats the list until the width is covered: widths 30 and 20 in a 100 pixel window start at
  // 0, 30, 50 and 80. The stripes must add up to more than zero, or x never advances.
  for (int x = 0; x < width_;) {
    for (const Stripe& stripe : stripes_) {
      const std::uint32_t colour[] = {stripe.rgb};
      xcb_change_gc(connection_, gc, XCB_GC_FOREGROUND, colour);
      const xcb_rectangle_t r{std::int16_t(x), 0, std::uint16_t(stripe.width), std::uint16_t(height_)};
      xcb_poly_fill_rectangle(connection_, pixmap, gc, 1, &r);
      x += stripe.width;
      if (x >= width_) break;
    }
  }
  const std::uint32_t background[] = {pixmap};
  xcb_change_window_attributes(connection_, window_, XCB_CW_BACK_PIXMAP, background);
  // A new background is not painted by itself; clearing with zero width and height repaints the
  // whole window.
  xcb_clear_area(connection_, 0, window_, 0, 0, 0, 0);
  xcb_free_gc(connection_, gc);
  // The server keeps the pixmap as long as the window uses it, so our id can go.
  xcb_free_pixmap(connection_, pixmap);
  std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

void TestWindow::raise() {
  const std::uint32_t above[] = {XCB_STACK_MODE_ABOVE};
  xcb_configure_window(connection_, window_, XCB_CONFIG_WINDOW_STACK_MODE, above);
  std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

std::uint32_t TestWindow::colourAt(int x) const {
  int period = 0;
  for (const Stripe& s : stripes_) period += s.width;
  // With widths 30 and 20, x = 85 gives offset 35; less the first 30 that is 5, inside the second
  // stripe.
  int offset = x % period;
  for (const Stripe& s : stripes_) {
    if (offset < s.width) return s.rgb;
    offset -= s.width;
  }
  return 0;
}

// The arguments pass through the shell, so callers must quote spaces and special characters.
bool xdotool(const std::string& arguments) { return std::system(("xdotool " + arguments).c_str()) == 0; }

}  // namespace pelorin::testing
