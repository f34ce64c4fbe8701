#pragma once
// The control server's view of the program's settings: the persisted API
// switch and the token in the keychain, read afresh on every use.
#include "AppSettings.h"
#include "ControlSettings.h"

namespace pelorin::shell {

class AppControlSettings : public ControlSettings {
 public:
  explicit AppControlSettings(AppSettings& settings) : settings_(settings) {}

  bool apiEnabled() const override { return settings_.apiEnabled(); }
  QString apiToken() const override { return settings_.apiToken(); }
  void setApiEnabled(bool enabled) override { settings_.setApiEnabled(enabled); }
  void setApiToken(const QString& token) override { settings_.setApiToken(token); }

 private:
  AppSettings& settings_;
};

}  // namespace pelorin::shell
