#pragma once
// A screen take in the real program's "Estudio" window, made by hand as a
// user makes it: the control panel of the floating window scrolled to its
// foot and "Abrir Estudio", "Pantalla", a source from the menu, "Grabar",
// the save dialog, pause and "Detener". The controls are found by looking
// at the window: the recording column's red button ("Grabar", later
// "Detener") anchors what sits beside it, the menu's rows are its lines of
// text, and a source is told by its preview. Each step says whether it
// took.
#include <QRect>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "DesktopUser.h"

namespace pelorin::testing {

class StudioByHand {
 public:
  explicit StudioByHand(DesktopUser& user) : user_(user) {}

  // From the floating window; false when no Studio window shows.
  bool open();
  // "Pantalla" in the mode picker; false when the screen panel does not show.
  bool chooseScreenMode();
  // Of the source menu's windows, the one whose preview shows black and
  // white only (a window of the test's own); false when none does.
  bool chooseBlackAndWhiteWindow();
  // "Grabar", then `path` in the save dialog; false when the dialog never
  // showed or did not close.
  bool startTake(const QString& path);
  // The pause button beside "Detener": pauses, or resumes a paused take.
  bool togglePause();
  // "Detener".
  bool stop();

 private:
  std::optional<QRect> redButton();  // on the screen
  // The red button once it is as `wanted`, waiting at most `ms`.
  std::optional<QRect> waitForRedButton(const std::function<bool(const QRect&)>& wanted, int ms);

  DesktopUser& user_;
  QRect studio_;
};

}  // namespace pelorin::testing
