// The program's preferences and the control-API token's way into the keychain.
#include "AppSettings.h"

#include <QCoreApplication>
#include <QUuid>

#include "LaunchAtLogin.h"
#include "SecretServiceStore.h"
#include "SettingsKeys.h"

namespace pelorin::shell {

AppSettings::AppSettings(Services services, QObject* parent)
    : QObject(parent),
      defaults_(services.defaults),
      keychain_(services.keychain),
      launchAtLoginManager_(services.launchAtLogin) {
  launchAtLogin_ = launchAtLoginManager_.isEnabled();
  showOnboarding_ = !defaults_.boolValue(keys::kOnboardingCompleted, false);
  checkForUpdates_ = defaults_.boolValue(keys::kCheckForUpdates, true);
  apiEnabled_ = defaults_.boolValue(keys::kApiEnabled, false);
  apiToken_ = settleToken();

  // The manager is the one source of truth; its changes (a refused
  // registration set back) arrive on a later turn of the event loop.
  connect(&launchAtLoginManager_, &LaunchAtLogin::isEnabledChanged, this,
          [this](bool enabled) {
            if (enabled != launchAtLogin_) setLaunchAtLogin(enabled);
          },
          Qt::QueuedConnection);
}

AppSettings& AppSettings::shared() {
  static keychain::SecretServiceStore keychain;
  static AppSettings* instance =
      new AppSettings({defaults::UserDefaults::standard(), keychain, LaunchAtLogin::shared()});  // lives until exit
  return *instance;
}

QString AppSettings::settleToken() {
  const std::string service = kKeychainService;
  const std::string account = kKeychainAccount;
  QString token;
  // An item that cannot be read counts as absent.
  if (const auto stored = keychain_.read(service, account); stored && !stored->empty()) {
    token = QString::fromStdString(*stored);
  } else if (const auto legacy = defaults_.text(keys::kLegacyApiToken); !legacy.empty()) {
    token = QString::fromStdString(legacy);
    (void)keychain_.write(service, account, legacy);
  } else {
    token = newToken();
    (void)keychain_.write(service, account, token.toStdString());
  }
  // Never left in the clear, whether or not the keychain took it.
  defaults_.remove(keys::kLegacyApiToken);
  return token;
}

void AppSettings::setLaunchAtLogin(bool enabled) {
  launchAtLogin_ = enabled;
  emit launchAtLoginChanged(enabled);
  launchAtLoginManager_.setEnabled(enabled);
}

void AppSettings::setApiEnabled(bool enabled) {
  apiEnabled_ = enabled;
  emit apiEnabledChanged(enabled);
  defaults_.set(keys::kApiEnabled, enabled);
}

void AppSettings::setApiToken(const QString& token) {
  apiToken_ = token;
  emit apiTokenChanged(token);
  (void)keychain_.write(kKeychainService, kKeychainAccount, token.toStdString());
}

void AppSettings::resetAll() {
  defaults_.removeDomain();
  (void)keychain_.remove(kKeychainService, kKeychainAccount);
}

QString AppSettings::appVersion() {
  const QString version = QCoreApplication::applicationVersion();
  return version.isEmpty() ? QStringLiteral("0.0.0") : version;
}

QString AppSettings::newToken() {
  return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

}  // namespace pelorin::shell
