// The launch-at-login flag and its set-back on refusal.
#include "LaunchAtLogin.h"

#include "AutostartEntry.h"

namespace pelorin::shell {

LaunchAtLogin::LaunchAtLogin(login::LoginItemService& service, QObject* parent)
    : QObject(parent), service_(service), enabled_(service.status() == login::Status::enabled) {}

LaunchAtLogin& LaunchAtLogin::shared() {
  static login::AutostartEntry entry(login::AutostartEntry::defaultFolder(), login::AutostartEntry::currentProgram());
  static LaunchAtLogin* instance = new LaunchAtLogin(entry);  // lives until exit
  return *instance;
}

void LaunchAtLogin::setEnabled(bool enabled) {
  const bool previous = enabled_;
  enabled_ = enabled;
  emit isEnabledChanged(enabled);
  if (enabled != previous) apply(enabled, previous);
}

void LaunchAtLogin::apply(bool enabled, bool previous) {
  const auto result = enabled ? service_.registerItem() : service_.unregisterItem();
  if (result || settingBack_) return;  // a refused set-back stays as it is
  settingBack_ = true;
  setEnabled(previous);
  settingBack_ = false;
}

}  // namespace pelorin::shell
