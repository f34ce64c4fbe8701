#pragma once
// A user at the desktop the program runs on, as an end-to-end test needs
// one: eyes that find a window by its title and see what the screen shows,
// and hands that move and click the pointer, turn the wheel and type. On an
// X server (DISPLAY) through xdotool and ffmpeg's screen grab; on a sway
// desktop (WAYLAND_DISPLAY) through swaymsg, a virtual pointer, wtype and
// grim. Positions are the screen's (the compositor's layout).
#include <QImage>
#include <QRect>
#include <QString>
#include <memory>

namespace pelorin::testing {

class DesktopUser {
 public:
  // The user of the desktop in this process's environment.
  static std::unique_ptr<DesktopUser> here();
  virtual ~DesktopUser() = default;

  // The visible window whose title matches `title` (a regular expression),
  // or an empty rectangle while there is none.
  virtual QRect window(const QString& title) = 0;
  // Moves the pointer to `at` (from a little above and left: the item there
  // sees it come) and clicks the left button.
  virtual void click(QPoint at) = 0;
  // Moves the pointer to `at` and turns the wheel down by `notches`.
  virtual void scrollDown(QPoint at, int notches) = 0;
  // Gives the keyboard to the window titled `title`, types `text` there,
  // then Return.
  virtual void typeLine(const QString& title, const QString& text) = 0;
  // What the screen shows in `area`; a null image when it cannot be seen.
  virtual QImage look(const QRect& area) = 0;
};

// Runs `program` with `arguments`, at most ten seconds; its standard output.
QByteArray run(const QString& program, const QStringList& arguments);

}  // namespace pelorin::testing
