#pragma once
// Feeds the did-wake notification from the login manager: systemd-logind
// sends PrepareForSleep(true) on the system bus before the machine sleeps
// and PrepareForSleep(false) when it has woken; the latter posts
// WakeNotifications::postDidWake. Only the login manager's own signal counts.
#include <QDBusConnection>
#include <QObject>
#include <memory>

#include "WakeNotifications.h"

namespace pelorin::workspace {

class LogindSleepWatcher : public QObject {
  Q_OBJECT

 public:
  static constexpr const char* kService = "org.freedesktop.login1";
  static constexpr const char* kPath = "/org/freedesktop/login1";
  static constexpr const char* kInterface = "org.freedesktop.login1.Manager";

  // None when the bus cannot be reached: then no wake is ever reported.
  static std::unique_ptr<LogindSleepWatcher> start(WakeNotifications& center,
                                                   QDBusConnection bus = QDBusConnection::systemBus());
  ~LogindSleepWatcher() override;

 private Q_SLOTS:
  void prepareForSleep(bool sleeping);

 private:
  LogindSleepWatcher(WakeNotifications& center, QDBusConnection bus);

  WakeNotifications& center_;
  QDBusConnection bus_;
};

}  // namespace pelorin::workspace
