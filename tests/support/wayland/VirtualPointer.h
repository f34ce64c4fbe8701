#pragma once
// A pointer for a Wayland compositor that has no input devices of its own
// (a headless sway): a virtual pointer device on a connection of the test's
// own, which the compositor adds to its seat, so that its windows get a
// pointer and the test can move it, click and scroll as a mouse does.
// Positions are in the compositor's layout, from the top-left of an area of
// the given size (the output's).
#include <memory>

namespace pelorin::testing {

class VirtualPointer {
 public:
  // Connects to WAYLAND_DISPLAY; ok() says whether the compositor offered
  // virtual pointers.
  VirtualPointer(int areaWidth, int areaHeight);
  ~VirtualPointer();
  VirtualPointer(const VirtualPointer&) = delete;
  VirtualPointer& operator=(const VirtualPointer&) = delete;

  bool ok() const;
  void moveTo(int x, int y);
  // Presses and releases the left button where the pointer is.
  void click();
  // Turns the wheel by `steps` notches (positive: down).
  void scroll(int steps);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace pelorin::testing
