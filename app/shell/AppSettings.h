#pragma once
// The program's user preferences, one shared object on the main thread:
// launch at login (mirrored from LaunchAtLogin), the control-API switch and
// its bearer token, and two flags read once at start. Every write of a
// published value notifies, also when the value does not change.
//
// The token lives in the keychain only. A token found under the old
// user-defaults key is moved there once and the key removed; without a
// reachable keychain the program makes a fresh token for this launch and
// keeps it in memory only.
#include <QObject>
#include <QString>

#include "SecretStore.h"
#include "UserDefaults.h"

namespace pelorin::shell {

class LaunchAtLogin;

class AppSettings : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool launchAtLogin READ launchAtLogin WRITE setLaunchAtLogin NOTIFY launchAtLoginChanged)
  Q_PROPERTY(bool showOnboarding READ showOnboarding NOTIFY showOnboardingChanged)
  Q_PROPERTY(bool checkForUpdates READ checkForUpdates NOTIFY checkForUpdatesChanged)
  Q_PROPERTY(bool apiEnabled READ apiEnabled WRITE setApiEnabled NOTIFY apiEnabledChanged)
  Q_PROPERTY(QString apiToken READ apiToken WRITE setApiToken NOTIFY apiTokenChanged)

 public:
  // The keychain item of the token.
  static constexpr const char* kKeychainService = "com.brennick.pelorin";
  static constexpr const char* kKeychainAccount = "apiToken";

  struct Services {
    defaults::UserDefaults& defaults;
    keychain::SecretStore& keychain;
    LaunchAtLogin& launchAtLogin;
  };

  // Reads everything at once and settles the token (see above).
  explicit AppSettings(Services services, QObject* parent = nullptr);

  // The shared instance over the standard defaults, the Secret Service and
  // the XDG autostart entry; created on first use, from the main thread.
  static AppSettings& shared();

  bool launchAtLogin() const { return launchAtLogin_; }
  void setLaunchAtLogin(bool enabled);
  bool showOnboarding() const { return showOnboarding_; }
  bool checkForUpdates() const { return checkForUpdates_; }
  bool apiEnabled() const { return apiEnabled_; }
  void setApiEnabled(bool enabled);
  QString apiToken() const { return apiToken_; }
  void setApiToken(const QString& token);

  defaults::UserDefaults& defaults() const { return defaults_; }

  // Removes the whole user-defaults domain (this object's keys, onboarding,
  // the interface scale and sidebar width) and the token's keychain item.
  // Values in memory and the login item stay as they are.
  Q_INVOKABLE void resetAll();

  // The program's version ("0.0.0" when none is set).
  static QString appVersion();
  // A fresh random UUID in canonical upper-case form (36 characters).
  static QString newToken();

 signals:
  void launchAtLoginChanged(bool value);
  void showOnboardingChanged(bool value);
  void checkForUpdatesChanged(bool value);
  void apiEnabledChanged(bool value);
  void apiTokenChanged(const QString& value);

 private:
  QString settleToken();

  defaults::UserDefaults& defaults_;
  keychain::SecretStore& keychain_;
  LaunchAtLogin& launchAtLoginManager_;
  bool launchAtLogin_ = false;
  bool showOnboarding_ = true;
  bool checkForUpdates_ = true;
  bool apiEnabled_ = false;
  QString apiToken_;
};

}  // namespace pelorin::shell
