// A minimal updater: a can-check flag and a check that finds no update.
#include "UpdaterController.h"

#include <QTimer>

#include "log/Logger.h"

namespace pelorin::update {

namespace {
const pelorin::log::Logger& logger() {
  static const pelorin::log::Logger instance("AppUpdater");
  return instance;
}
}  // namespace

UpdaterController::UpdaterController(bool start, QObject* parent) : QObject(parent) {
  // The change signal goes out here before anything can connect, so the first state must be read
  // from canCheckForUpdates().
  if (start) startUpdater();
}

void UpdaterController::startUpdater() {
  if (started_) return;
  // Set before the signal, so a slot that starts a check at once passes the guard.
  started_ = true;
  setCanCheck(true);
}

void UpdaterController::checkForUpdates() {
  if (!started_ || !canCheck_) return;
  ++checksRun_;
  setCanCheck(false);
  logger().info("update check: no update feed configured");
  QTimer::singleShot(0, this, [this] {
    // Cleared for checking before checkFinished, so its slots may start another check.
    setCanCheck(true);
    emit checkFinished();
  });
}

void UpdaterController::setCanCheck(bool value) {
  if (canCheck_ == value) return;
  canCheck_ = value;
  emit canCheckForUpdatesChanged(value);
}

}  // namespace pelorin::update
