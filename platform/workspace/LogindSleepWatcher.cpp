#include "LogindSleepWatcher.h"

namespace pelorin::workspace {

LogindSleepWatcher::LogindSleepWatcher(WakeNotifications& center, QDBusConnection bus)
    : center_(center), bus_(std::move(bus)) {}

std::unique_ptr<LogindSleepWatcher> LogindSleepWatcher::start(WakeNotifications& center, QDBusConnection bus) {
  if (!bus.isConnected()) return nullptr;
  std::unique_ptr<LogindSleepWatcher> watcher(new LogindSleepWatcher(center, bus));
  // Subscribing by the service name: the bus delivers only what its current
  // owner sends, whenever the login manager (re)appears.
  if (!bus.connect(kService, kPath, kInterface, "PrepareForSleep", watcher.get(), SLOT(prepareForSleep(bool))))
    return nullptr;
  return watcher;
}

LogindSleepWatcher::~LogindSleepWatcher() {
  bus_.disconnect(kService, kPath, kInterface, "PrepareForSleep", this, SLOT(prepareForSleep(bool)));
}

void LogindSleepWatcher::prepareForSleep(bool sleeping) {
  if (!sleeping) center_.postDidWake();
}

}  // namespace pelorin::workspace
