#pragma once
// Whether the program starts at login, as one published flag over the
// desktop's login-item service. The flag is read from the service once at
// creation; after that the service is only told about changes. A refused
// change is set back once (which makes the opposite call); a second refusal
// leaves the flag as it is.
#include <QObject>

#include "LoginItemService.h"

namespace pelorin::shell {

class LaunchAtLogin : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool isEnabled READ isEnabled WRITE setEnabled NOTIFY isEnabledChanged)

 public:
  explicit LaunchAtLogin(login::LoginItemService& service, QObject* parent = nullptr);

  // The shared instance over the user's XDG autostart folder.
  static LaunchAtLogin& shared();

  bool isEnabled() const { return enabled_; }
  // Publishes every write, then registers or unregisters on a change.
  void setEnabled(bool enabled);

 signals:
  void isEnabledChanged(bool enabled);

 private:
  void apply(bool enabled, bool previous);

  login::LoginItemService& service_;
  bool enabled_ = false;
  bool settingBack_ = false;
};

}  // namespace pelorin::shell
