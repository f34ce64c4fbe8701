#pragma once
// Windows for tests that run under a private X server: a top-level window
// that names itself (WM_NAME, WM_CLASS) and shows a pattern the server keeps
// painting itself (a background pixmap), so captures can be checked pixel by
// pixel. Also the pointer moves and clicks of xdotool.
#include <xcb/xcb.h>

#include <cstdint>
#include <string>
#include <vector>

namespace pelorin::testing {

// A vertical stripe of the pattern: `width` pixels of one 0xRRGGBB colour.
struct Stripe {
  int width;
  std::uint32_t rgb;
};

class TestWindow {
 public:
  // Maps the window at (x, y) and waits until it is viewable. The stripes run
  // left to right and repeat across the window.
  TestWindow(int x, int y, int width, int height, std::vector<Stripe> stripes, std::string title,
             std::string instance = "pelorintest", std::string className = "PelorinTest");
  ~TestWindow();
  TestWindow(const TestWindow&) = delete;
  TestWindow& operator=(const TestWindow&) = delete;

  std::uint32_t id() const { return window_; }
  // Changes the pattern (the server repaints the window at once).
  void setStripes(const std::vector<Stripe>& stripes);
  void raise();
  void destroy();
  // The 0xRRGGBB colour the pattern shows at window pixel column x.
  std::uint32_t colourAt(int x) const;

 private:
  xcb_connection_t* connection_ = nullptr;
  xcb_window_t window_ = 0;
  int width_, height_;
  std::vector<Stripe> stripes_;
};

// Runs xdotool with the given arguments; true on success.
bool xdotool(const std::string& arguments);

}  // namespace pelorin::testing
