// The program's preferences and the control-API token's store.
#include "AppSettings.h"

#include <QCoreApplication>
#include <QUuid>

#include "LaunchAtLogin.h"
#include "SecretServiceStore.h"
#include "SettingsKeys.h"
#include "log/Logger.h"
#include "queue/DispatchQueue.h"

namespace pelorin::shell {

namespace {

// Built at the first call and shared by the members below; C++ makes the initialisation of a local
// static thread-safe.
const log::Logger& logger() {
  static const log::Logger instance("AppSettings");
  return instance;
}

}  // namespace

// The preferences are copied into members once, here. A token found in the file is already visible
// through apiToken(), but tokenStore_ stays unknown until settle() runs.
AppSettings::AppSettings(Services services, QObject* parent)
    : QObject(parent),
      defaults_(services.defaults),
      keychain_(services.keychain),
      launchAtLoginManager_(services.launchAtLogin),
      keychainPatience_(services.keychainPatience) {
  launchAtLogin_ = launchAtLoginManager_.isEnabled();
  showOnboarding_ = !defaults_.boolValue(keys::kOnboardingCompleted, false);
  checkForUpdates_ = defaults_.boolValue(keys::kCheckForUpdates, true);
  apiEnabled_ = defaults_.boolValue(keys::kApiEnabled, false);
  apiToken_ = QString::fromStdString(defaults_.text(keys::kApiToken));

  // The manager is the one source of truth; its changes (a refused
  // registration set back) arrive on a later turn of the event loop.
  connect(&launchAtLoginManager_, &LaunchAtLogin::isEnabledChanged, this,
          [this](bool enabled) {
            // The comparison ends the echo. setLaunchAtLogin(true) sets the mirror before it calls
            // the manager, so a report of true changes nothing; a report of false differs from the
            // mirror and runs the setter again with false, which notifies the listeners.
            if (enabled != launchAtLogin_) setLaunchAtLogin(enabled);
          },
          Qt::QueuedConnection);

  patience_.setSingleShot(true);
  connect(&patience_, &QTimer::timeout, this, [this] {
    if (tokenKnown()) return;
    logger().info("the keychain did not answer within %lld ms: the control-API token is kept in the settings file",
                  static_cast<long long>(keychainPatience_.count()));
    keepInSettingsFile();
  });
}

AppSettings::~AppSettings() {
  // Calls still queued are dropped; the one running is waited for.
  gone_->store(true);
  // A running call still uses keychain_ through this object, so the queue has to end while the
  // members exist. The flag is set first so that calls waiting behind it return at once.
  keychainQueue_.reset();
}

AppSettings& AppSettings::shared() {
  // Never destroyed: a keychain call may still wait at a prompt when the
  // program ends, and nothing waits for it.
  static auto* keychain = new keychain::SecretServiceStore;
  static AppSettings* instance =
      new AppSettings({defaults::UserDefaults::standard(), *keychain, LaunchAtLogin::shared()});
  return *instance;
}

// Only `call` runs on the queue's thread; `then` is posted back to this object's thread, so the
// token members need no lock. `gone` is a shared copy, so the flag can be read without going
// through this object.
template <typename Call, typename Then>
void AppSettings::withKeychain(Call call, Then then) {
  if (!keychainQueue_) keychainQueue_ = std::make_unique<DispatchQueue>("keychain");
  keychainQueue_->post([this, gone = gone_, call = std::move(call), then = std::move(then)]() mutable {
    if (gone->load()) return;
    auto result = call(keychain_);
    // Dropped with the event when this object is gone before it runs.
    QMetaObject::invokeMethod(
        this, [then = std::move(then), result = std::move(result)]() mutable { then(result); },
        Qt::QueuedConnection);
  });
}

// loadingToken_ is never cleared, so a second call does nothing. The timer starts before the read
// is posted, and whichever of the two comes first settles the token.
void AppSettings::loadToken() {
  if (loadingToken_) return;
  loadingToken_ = true;
  patience_.start(keychainPatience_);
  withKeychain([](keychain::SecretStore& store) { return store.read(kKeychainService, kKeychainAccount); },
               [this](const std::expected<std::string, keychain::Error>& stored) { keychainRead(stored); });
}

void AppSettings::keychainRead(const std::expected<std::string, keychain::Error>& stored) {
  // Only the timer can have settled the token before this point. That token stays for the whole
  // run, since listeners were already told of it.
  if (tokenKnown()) {
    logger().info("the keychain answered after the token was settled: it is asked again at the next start");
    return;
  }
  patience_.stop();
  if (!stored && stored.error() == keychain::Error::unavailable) {
    logger().info("no keychain: the control-API token is kept in the settings file");
    keepInSettingsFile();
    return;
  }
  // With A in the file and B in the keychain, B wins and A is removed. If C was set during the
  // wait, tokenChosen_ sends C on to the lines below, where it replaces B.
  if (stored && !stored->empty() && !tokenChosen_) {
    settle(QString::fromStdString(*stored), TokenStore::keychain);
    defaults_.remove(keys::kApiToken);
    return;
  }
  // Also reached when the stored token is empty or the read failed with an error other than
  // unavailable. An empty apiToken_ gets a fresh token, even if it was set to empty during the
  // wait.
  const QString token = apiToken_.isEmpty() ? newToken() : apiToken_;
  // Settled before the write, so listeners need not wait for a keychain that may be showing a
  // prompt.
  settle(token, TokenStore::keychain);
  moveIntoKeychain(token);
}

// The file is written first, so a failed write loses nothing. If A and then B are set quickly, A's
// completion finds apiToken_ equal to B and leaves the file alone; B's own completion clears it.
void AppSettings::moveIntoKeychain(const QString& token) {
  defaults_.set(keys::kApiToken, token.toStdString());
  withKeychain(
      [token = token.toStdString()](keychain::SecretStore& store) {
        return store.write(kKeychainService, kKeychainAccount, token);
      },
      [this, token](const std::expected<void, keychain::Error>& written) {
        if (!written) {
          logger().error("the keychain did not take the control-API token: it stays in the settings file");
          return;
        }
        // A newer token may be on its way; the file keeps that one.
        if (apiToken_ == token) defaults_.remove(keys::kApiToken);
      });
}

// Reached when the keychain is unavailable or the timer ran out. From then on setApiToken() writes
// to the file only.
void AppSettings::keepInSettingsFile() {
  const QString token = apiToken_.isEmpty() ? newToken() : apiToken_;
  // Written even when it is there already: the write makes the file owner-only.
  defaults_.set(keys::kApiToken, token.toStdString());
  settle(token, TokenStore::settingsFile);
}

// Both members are set before either signal, so a slot sees the new token and tokenKnown() as
// true. The callers make sure that the token is not yet known, which keeps tokenKnownChanged to
// once per run.
void AppSettings::settle(const QString& token, TokenStore store) {
  const bool changed = token != apiToken_;
  apiToken_ = token;
  tokenStore_ = store;
  if (changed) emit apiTokenChanged(token);
  emit tokenKnownChanged();
}

void AppSettings::setLaunchAtLogin(bool enabled) {
  launchAtLogin_ = enabled;
  emit launchAtLoginChanged(enabled);
  launchAtLoginManager_.setEnabled(enabled);
}

// The signal goes out before the write: a directly connected slot gets the new value from
// apiEnabled(), while the defaults still hold the previous one.
void AppSettings::setApiEnabled(bool enabled) {
  apiEnabled_ = enabled;
  emit apiEnabledChanged(enabled);
  defaults_.set(keys::kApiEnabled, enabled);
}

void AppSettings::setApiToken(const QString& token) {
  apiToken_ = token;
  emit apiTokenChanged(token);
  switch (tokenStore_) {
    case TokenStore::keychain:
      moveIntoKeychain(token);
      break;
    case TokenStore::settingsFile:
      defaults_.set(keys::kApiToken, token.toStdString());
      break;
    case TokenStore::unknown:
      // Kept in the file until the keychain answers, then moved into it.
      tokenChosen_ = true;
      // If the program ends before the keychain answers, the next start's constructor reads this
      // token from the file.
      defaults_.set(keys::kApiToken, token.toStdString());
      break;
  }
}

// Works without loadToken(), since withKeychain() makes the queue on demand. Once both removals
// succeed, a start that finds no token makes a new one, and the missing onboarding key shows the
// onboarding again.
void AppSettings::resetAll() {
  defaults_.removeDomain();
  withKeychain([](keychain::SecretStore& store) { return store.remove(kKeychainService, kKeychainAccount); },
               [](const std::expected<void, keychain::Error>& removed) {
                 if (!removed) logger().error("the keychain did not delete the control-API token");
               });
}

QString AppSettings::appVersion() {
  const QString version = QCoreApplication::applicationVersion();
  return version.isEmpty() ? QStringLiteral("0.0.0") : version;
}

// QUuid writes its hex digits in lower case, hence toUpper(). Without the braces, 32 digits and 4
// hyphens give the 36 characters.
QString AppSettings::newToken() {
  return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

}  // namespace pelorin::shell
