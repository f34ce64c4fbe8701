#pragma once
// The program's contact with the update framework: starts its updater when
// created and mirrors its can-check flag. Nothing in the program shows the
// flag; the status menu's update item sends the controller's check action.
#include <QObject>

#include "UpdaterController.h"

namespace pelorin::shell {

class AppUpdater : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates NOTIFY canCheckForUpdatesChanged)

 public:
  explicit AppUpdater(QObject* parent = nullptr);

  update::UpdaterController& updaterController() { return controller_; }
  bool canCheckForUpdates() const { return canCheckForUpdates_; }

 signals:
  void canCheckForUpdatesChanged(bool value);

 private:
  void setCanCheckForUpdates(bool value);

  bool canCheckForUpdates_ = false;
  update::UpdaterController controller_{true};
};

}  // namespace pelorin::shell
