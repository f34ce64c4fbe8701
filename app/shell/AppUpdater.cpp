// The update wrapper: a started updater and its mirrored can-check flag.
#include "AppUpdater.h"

namespace pelorin::shell {

AppUpdater::AppUpdater(QObject* parent) : QObject(parent) {
  // The current value at once, then every new one while this object lives.
  setCanCheckForUpdates(controller_.canCheckForUpdates());
  connect(&controller_, &update::UpdaterController::canCheckForUpdatesChanged, this,
          &AppUpdater::setCanCheckForUpdates);
}

void AppUpdater::setCanCheckForUpdates(bool value) {
  canCheckForUpdates_ = value;
  emit canCheckForUpdatesChanged(value);
}

}  // namespace pelorin::shell
