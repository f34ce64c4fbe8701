#pragma once
// The program's user preferences, one shared object on the main thread:
// launch at login (mirrored from LaunchAtLogin), the control-API switch and
// its bearer token, and two flags read once at start. Every write of a
// published value notifies, also when the value does not change.
//
// The token lives in the keychain when one answers, else in the settings
// file (kept readable by its owner only). The keychain may wait for a
// password prompt for as long as the user leaves it open, so it is never
// asked on the main thread: loadToken() (called once the program's
// interface exists) asks it on a thread of the settings' own, and until the
// token is known apiToken() is the settings file's (empty when it has none)
// and tokenKnown() is false; the control server does not listen till then.
// - The keychain holds a token: that token, and a copy in the file goes.
// - It holds none: the file's token, or a new one, moves into it; the file
//   keeps it until the keychain has taken it.
// - No keychain, or none that answered within keychainPatience: the file's
//   token, or a new one written there, is the token of this run; the
//   keychain is asked again at the next start.
#include <QObject>
#include <QString>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

#include "SecretStore.h"
#include "UserDefaults.h"

namespace pelorin {
class DispatchQueue;
}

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
  // How long the keychain may take to say whether it holds the token.
  static constexpr std::chrono::milliseconds kKeychainPatience{5000};

  struct Services {
    defaults::UserDefaults& defaults;
    keychain::SecretStore& keychain;
    LaunchAtLogin& launchAtLogin;
    std::chrono::milliseconds keychainPatience = kKeychainPatience;
  };

  // Where the token of this run is kept.
  enum class TokenStore {
    unknown,       // the keychain has not answered yet
    keychain,      // the keychain answered; the file keeps the token only until it has taken it
    settingsFile,  // no keychain answered
  };

  // Reads the user defaults; the keychain is not touched until loadToken().
  explicit AppSettings(Services services, QObject* parent = nullptr);
  // Waits for a keychain call still running (none runs long in tests).
  ~AppSettings() override;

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
  // Keeps the token where the token of this run is kept (see above).
  void setApiToken(const QString& token);

  // Asks the keychain for the token, once; returns at once.
  void loadToken();
  bool tokenKnown() const { return tokenStore_ != TokenStore::unknown; }
  TokenStore tokenStore() const { return tokenStore_; }

  defaults::UserDefaults& defaults() const { return defaults_; }

  // Removes the whole user-defaults domain (this object's keys, onboarding,
  // the interface scale and sidebar width) and asks the keychain to delete
  // the token's item. Values in memory and the login item stay as they are.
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
  // Once per run, when the token becomes known.
  void tokenKnownChanged();

 private:
  // Runs `call` with the keychain on the keychain thread, then `then` with
  // its result on this object's thread (unless this object is gone).
  template <typename Call, typename Then>
  void withKeychain(Call call, Then then);
  void keychainRead(const std::expected<std::string, keychain::Error>& stored);
  // The file holds `token` until the keychain has taken it.
  void moveIntoKeychain(const QString& token);
  void keepInSettingsFile();
  void settle(const QString& token, TokenStore store);

  defaults::UserDefaults& defaults_;
  keychain::SecretStore& keychain_;
  LaunchAtLogin& launchAtLoginManager_;
  bool launchAtLogin_ = false;
  bool showOnboarding_ = true;
  bool checkForUpdates_ = true;
  bool apiEnabled_ = false;
  QString apiToken_;
  TokenStore tokenStore_ = TokenStore::unknown;
  bool loadingToken_ = false;
  // A token written before the keychain answered wins over the one it holds.
  bool tokenChosen_ = false;
  std::chrono::milliseconds keychainPatience_;
  QTimer patience_;
  // Set when this object goes: calls still queued for the keychain are dropped.
  std::shared_ptr<std::atomic<bool>> gone_ = std::make_shared<std::atomic<bool>>(false);
  std::unique_ptr<DispatchQueue> keychainQueue_;  // made by the first keychain call
};

}  // namespace pelorin::shell
