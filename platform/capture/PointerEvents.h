#pragma once
// The pointer as the cursor tracker sees it: its position on the screen, and
// a monitor of left and right button presses anywhere on the screen (raw
// XInput 2 events on the root window), leaving out presses on this program's
// own windows, as a system-wide monitor does.
#include <functional>
#include <memory>
#include <optional>

namespace pelorin::capture {

struct Point {
  double x = 0, y = 0;
};

// Reads the pointer over one display connection of its own; not thread-safe.
class PointerReader {
 public:
  PointerReader();  // never throws; without a display there is no position
  ~PointerReader();
  std::optional<Point> location();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

enum class MouseButton { Left, Right };

class ButtonPressMonitor {
 public:
  using Handler = std::function<void(MouseButton)>;
  // Starts watching on a thread of its own and calls `handler` there; returns
  // nullptr when the display cannot report presses (no XInput 2).
  static std::unique_ptr<ButtonPressMonitor> start(Handler handler);
  ~ButtonPressMonitor();  // stops: after it returns the handler is not called

 private:
  struct State;
  explicit ButtonPressMonitor(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace pelorin::capture
