#pragma once
// Qt's own texts (file dialogs, message boxes, their standard buttons) in the
// program's language: Debian's Spanish translations of Qt, loaded from Qt's
// translation folder. Without them a dialog reads "Save As" and "Look in:"
// beside the program's Spanish.
#include <QString>

namespace pelorin::ui {

class QtTranslations {
 public:
  // Installs the Spanish catalogue into the running application, once;
  // false (and a logged error) when it is missing. `folder` empty: Qt's own
  // translation folder.
  static bool install(const QString& folder = {});
};

}  // namespace pelorin::ui
