// The settings against a real keychain (gnome-keyring on a private session
// bus): the token's first creation, its stability across launches, its move
// out of the old defaults key, and resetAll.
#include "AppSettings.h"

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
#include "support/UnlockedKeyringMain.h"

namespace {

using pelorin::defaults::UserDefaults;
using pelorin::keychain::SecretServiceStore;
using pelorin::shell::AppSettings;
using pelorin::shell::LaunchAtLogin;
namespace keys = pelorin::shell::keys;

constexpr const char* kService = AppSettings::kKeychainService;
constexpr const char* kAccount = AppSettings::kKeychainAccount;

class AppSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(keychain.remove(kService, kAccount)); }
  void TearDown() override { (void)keychain.remove(kService, kAccount); }

  // One launch of the program: a fresh store over the same file.
  std::unique_ptr<AppSettings> launch() {
    if (defaults) defaults->synchronize();  // the earlier launch has ended
    defaults = std::make_unique<UserDefaults>(folder / "defaults.json");
    return std::make_unique<AppSettings>(AppSettings::Services{*defaults, keychain, loginManager});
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
  EXPECT_EQ(keychain.read(kService, kAccount).value_or(""), token.toStdString());
  defaults->synchronize();
  EXPECT_EQ(defaultsFileText().find(token.toStdString()), std::string::npos);
  first.reset();

  auto second = launch();
  EXPECT_EQ(second->apiToken(), token);
}

TEST_F(AppSettingsTest, TheOldDefaultsTokenMovesIntoTheKeychainOnce) {
  UserDefaults(folder / "defaults.json").set(keys::kLegacyApiToken, "legacy-token-1234");
  auto settings = launch();
  EXPECT_EQ(settings->apiToken(), "legacy-token-1234");
  EXPECT_EQ(keychain.read(kService, kAccount).value_or(""), "legacy-token-1234");
  EXPECT_FALSE(defaults->contains(keys::kLegacyApiToken));
  defaults->synchronize();
  EXPECT_EQ(defaultsFileText().find("legacy-token-1234"), std::string::npos);
  settings.reset();
  EXPECT_EQ(launch()->apiToken(), "legacy-token-1234");
}

TEST_F(AppSettingsTest, AKeychainTokenWinsOverTheOldKeyWhichIsStillRemoved) {
  ASSERT_TRUE(keychain.write(kService, kAccount, "KEYCHAIN-TOKEN"));
  UserDefaults(folder / "defaults.json").set(keys::kLegacyApiToken, "stale");
  auto settings = launch();
  EXPECT_EQ(settings->apiToken(), "KEYCHAIN-TOKEN");
  defaults->synchronize();
  EXPECT_FALSE(UserDefaults(folder / "defaults.json").contains(keys::kLegacyApiToken));
}

TEST_F(AppSettingsTest, ResetAllWipesTheDefaultsAndTheKeychainItem) {
  auto settings = launch();
  settings->setApiEnabled(true);
  defaults->set(keys::kOnboardingCompleted, true);
  defaults->set(keys::kUiScale, 1.4);
  defaults->set(keys::kSidebarWidth, 300.0);
  const QString token = settings->apiToken();

  settings->resetAll();
  EXPECT_FALSE(std::filesystem::exists(folder / "defaults.json"));
  EXPECT_EQ(keychain.read(kService, kAccount).error(), pelorin::keychain::Error::notFound);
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
  EXPECT_EQ(keychain.read(kService, kAccount).value_or(""), fresh.toStdString());
  settings.reset();
  EXPECT_EQ(launch()->apiToken(), fresh);
}

}  // namespace

int main(int argc, char** argv) { return pelorin::testing::runWithUnlockedKeyring(argc, argv); }
