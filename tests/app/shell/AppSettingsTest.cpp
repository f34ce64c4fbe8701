// The settings against a real keychain (gnome-keyring on a private session
// bus): the token's first creation, its stability across launches, its move
// out of the settings file into the keychain, and resetAll. The keychain is
// asked on a thread of the settings' own, so its changes are waited for.
#include "AppSettings.h"

// Qt's `signals` keyword is a member name in GLib's headers.
#pragma push_macro("signals")
#undef signals
#include <libsecret/secret.h>
#pragma pop_macro("signals")

#include <QRegularExpression>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>

#include "LaunchAtLogin.h"
#include "SecretServiceStore.h"
#include "SettingsKeys.h"
#include "support/FakeLoginItems.h"
#include "support/ScratchFolder.h"
#include "platform/support/SpinEventLoop.h"
#include "support/UnlockedKeyringMain.h"

namespace {

using pelorin::defaults::UserDefaults;
using pelorin::keychain::SecretServiceStore;
using pelorin::shell::AppSettings;
using pelorin::shell::LaunchAtLogin;
using pelorin::test::spinUntil;
namespace keys = pelorin::shell::keys;

constexpr const char* kService = AppSettings::kKeychainService;
constexpr const char* kAccount = AppSettings::kKeychainAccount;

class AppSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(keychain.remove(kService, kAccount)); }
  void TearDown() override { (void)keychain.remove(kService, kAccount); }

  // One launch of the program, up to the moment its token is known: a
  // fresh store over the same file. The keychain has all the time it needs.
  std::unique_ptr<AppSettings> launch() {
    if (defaults) defaults->synchronize();  // the earlier launch has ended
    defaults = std::make_unique<UserDefaults>(folder / "defaults.json");
    auto settings = std::make_unique<AppSettings>(
        AppSettings::Services{*defaults, keychain, loginManager, std::chrono::minutes(5)});
    settings->loadToken();
    EXPECT_TRUE(spinUntil([&] { return settings->tokenKnown(); }));
    EXPECT_EQ(settings->tokenStore(), AppSettings::TokenStore::keychain);
    return settings;
  }

  // Waits until the keychain holds `token` and the file no longer does.
  bool movedIntoKeychain(const QString& token) {
    return spinUntil([&] {
      return keychain.read(kService, kAccount).value_or("") == token.toStdString() &&
             !defaults->contains(keys::kApiToken);
    });
  }

  std::string defaultsFileText() const {
    std::ifstream in(folder / "defaults.json");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  pelorin::testing::ScratchFolder folder;
  pelorin::testing::FakeLoginItems loginItems;
  LaunchAtLogin loginManager{loginItems};
  SecretServiceStore keychain;
  std::unique_ptr<UserDefaults> defaults;
};

TEST_F(AppSettingsTest, AFreshUserGetsDefaultsAndATokenThatStaysAcrossLaunches) {
  auto first = launch();
  EXPECT_FALSE(first->apiEnabled());
  EXPECT_TRUE(first->checkForUpdates());
  EXPECT_TRUE(first->showOnboarding());
  const QString token = first->apiToken();
  EXPECT_TRUE(QRegularExpression("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$")
                  .match(token)
                  .hasMatch())
      << token.toStdString();
  EXPECT_TRUE(movedIntoKeychain(token));
  defaults->synchronize();
  EXPECT_EQ(defaultsFileText().find(token.toStdString()), std::string::npos);
  first.reset();

  auto second = launch();
  EXPECT_EQ(second->apiToken(), token);
}

TEST_F(AppSettingsTest, TheFilesTokenMovesIntoTheKeychainOnce) {
  UserDefaults(folder / "defaults.json").set(keys::kApiToken, "legacy-token-1234");
  auto settings = launch();
  EXPECT_EQ(settings->apiToken(), "legacy-token-1234");
  EXPECT_TRUE(movedIntoKeychain("legacy-token-1234"));
  defaults->synchronize();
  EXPECT_EQ(defaultsFileText().find("legacy-token-1234"), std::string::npos);
  settings.reset();
  EXPECT_EQ(launch()->apiToken(), "legacy-token-1234");
}

TEST_F(AppSettingsTest, AKeychainTokenWinsOverTheOldKeyWhichIsStillRemoved) {
  ASSERT_TRUE(keychain.write(kService, kAccount, "KEYCHAIN-TOKEN"));
  UserDefaults(folder / "defaults.json").set(keys::kApiToken, "stale");
  auto settings = launch();
  EXPECT_EQ(settings->apiToken(), "KEYCHAIN-TOKEN");
  defaults->synchronize();
  EXPECT_FALSE(UserDefaults(folder / "defaults.json").contains(keys::kApiToken));
}

TEST_F(AppSettingsTest, ResetAllWipesTheDefaultsAndTheKeychainItem) {
  auto settings = launch();
  settings->setApiEnabled(true);
  defaults->set(keys::kOnboardingCompleted, true);
  defaults->set(keys::kUiScale, 1.4);
  defaults->set(keys::kSidebarWidth, 300.0);
  const QString token = settings->apiToken();
  ASSERT_TRUE(movedIntoKeychain(token));

  settings->resetAll();
  EXPECT_FALSE(std::filesystem::exists(folder / "defaults.json"));
  EXPECT_TRUE(spinUntil([&] {
    const auto item = keychain.read(kService, kAccount);
    return !item && item.error() == pelorin::keychain::Error::notFound;
  }));
  // In memory nothing changed.
  EXPECT_TRUE(settings->apiEnabled());
  EXPECT_EQ(settings->apiToken(), token);
  settings.reset();

  auto next = launch();
  EXPECT_TRUE(next->showOnboarding());
  EXPECT_FALSE(next->apiEnabled());
  EXPECT_FALSE(defaults->contains(keys::kUiScale));
  EXPECT_NE(next->apiToken(), token);
  EXPECT_EQ(next->apiToken().size(), 36);
}

TEST_F(AppSettingsTest, WritesNotifyEveryTimeAndPersist) {
  auto settings = launch();
  QSignalSpy enabledSpy(settings.get(), &AppSettings::apiEnabledChanged);
  QSignalSpy tokenSpy(settings.get(), &AppSettings::apiTokenChanged);
  settings->setApiEnabled(true);
  settings->setApiEnabled(true);
  EXPECT_EQ(enabledSpy.count(), 2);
  defaults->synchronize();
  EXPECT_TRUE(UserDefaults(folder / "defaults.json").boolValue(keys::kApiEnabled, false));

  const QString fresh = AppSettings::newToken();
  settings->setApiToken(fresh);
  settings->setApiToken(fresh);
  EXPECT_EQ(tokenSpy.count(), 2);
  EXPECT_TRUE(movedIntoKeychain(fresh));
  settings.reset();
  EXPECT_EQ(launch()->apiToken(), fresh);
}

// Locks the keyring that new items go to, as a desktop does after a while.
bool lockDefaultKeyring() {
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, nullptr);
  if (!service) return false;
  SecretCollection* keyring =
      secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, nullptr);
  gint locked = 0;
  if (keyring) {
    GList* objects = g_list_append(nullptr, keyring);
    locked = secret_service_lock_sync(service, objects, nullptr, nullptr, nullptr);
    g_list_free(objects);
    g_object_unref(keyring);
  }
  g_object_unref(service);
  return locked == 1;
}

// A locked keyring whose password prompt is refused (there is no display to
// show it on): the token it holds is neither taken nor written over, and the
// settings file's token serves this run. Its own run of the program: the
// keyring stays locked.
TEST(LockedKeyring, ItsTokenIsNotWrittenOverAndTheFilesTokenServes) {
  SecretServiceStore keychain;
  ASSERT_TRUE(keychain.write(kService, kAccount, "KEYCHAIN-TOKEN"));
  ASSERT_TRUE(lockDefaultKeyring());
  pelorin::testing::ScratchFolder folder;
  UserDefaults defaults(folder / "defaults.json");
  defaults.set(keys::kApiToken, "FILE-TOKEN");
  pelorin::testing::FakeLoginItems loginItems;
  LaunchAtLogin loginManager{loginItems};
  AppSettings settings({defaults, keychain, loginManager, std::chrono::minutes(5)});
  settings.loadToken();
  ASSERT_TRUE(spinUntil([&] { return settings.tokenKnown(); }));
  EXPECT_EQ(settings.tokenStore(), AppSettings::TokenStore::settingsFile);
  EXPECT_EQ(settings.apiToken(), "FILE-TOKEN");
  defaults.synchronize();
  EXPECT_EQ(UserDefaults(folder / "defaults.json").text(keys::kApiToken), "FILE-TOKEN");
}

}  // namespace

int main(int argc, char** argv) { return pelorin::testing::runWithUnlockedKeyring(argc, argv); }
