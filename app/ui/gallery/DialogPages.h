#pragma once
// The gallery's pages of Qt's own dialogs as the program opens them: the
// recorder's, the editor's, the Stem Studio's and the recent list's file
// dialogs, the replace prompts and an alert. Each page opens its dialog
// through the program's own function, in a folder of the gallery's with a
// few files in it, and names the window to photograph once it is shown.
#include <QString>
#include <functional>
#include <vector>

class QWidget;

namespace pelorin::ui::gallery {

struct DialogPage {
  QString name;  // file name stem of the pictures
  // Opens the dialog and returns when it is closed.
  std::function<void()> open;
  // Called while the dialog is up: the window to photograph, or none yet
  // (it may act first, as a user would, to reach a prompt behind it).
  std::function<QWidget*()> shown;
};

// `folder`: where the dialogs open; it holds a few sound, movie and picture
// files.
std::vector<DialogPage> dialogPages(const QString& folder);

}  // namespace pelorin::ui::gallery
