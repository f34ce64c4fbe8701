#pragma once
// The palette as Qt's own widgets see it: the file dialogs and message boxes
// are drawn with the application's QPalette, which this keeps on the
// program's colours for the current appearance, so a dialog opened in the
// dark appearance is dark like the window it belongs to, and an open one
// re-colours when the appearance changes.
#include <QPalette>

#include "PaletteColors.h"

namespace pelorin::ui {

class Palette;

class ApplicationPalette {
 public:
  // The widget palette of one appearance.
  static QPalette forAppearance(Appearance appearance);
  // Sets the application's palette from `palette` now and on every change
  // of its appearance, for the life of the application.
  static void follow(Palette& palette);
};

}  // namespace pelorin::ui
