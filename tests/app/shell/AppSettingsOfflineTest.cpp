// The settings with no keychain reachable, stored values of the wrong type,
// and the version text.
#include <QCoreApplication>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "AppSettings.h"
#include "LaunchAtLogin.h"
#include "SecretServiceStore.h"
#include "SettingsKeys.h"
#include "support/FakeLoginItems.h"
#include "support/ScratchFolder.h"

namespace {

using pelorin::defaults::UserDefaults;
using pelorin::shell::AppSettings;
using pelorin::shell::LaunchAtLogin;
namespace keys = pelorin::shell::keys;

struct Offline : ::testing::Test {
  std::unique_ptr<AppSettings> launch() {
    if (defaults) defaults->synchronize();  // the earlier launch has ended
    defaults = std::make_unique<UserDefaults>(folder / "defaults.json");
    return std::make_unique<AppSettings>(AppSettings::Services{*defaults, keychain, loginManager});
  }
  pelorin::testing::ScratchFolder folder;
  pelorin::testing::FakeLoginItems loginItems;
  LaunchAtLogin loginManager{loginItems};
  // The test's session bus address leads nowhere: no Secret Service.
  pelorin::keychain::SecretServiceStore keychain;
  std::unique_ptr<UserDefaults> defaults;
};

TEST_F(Offline, WithoutAKeychainEachLaunchHasAFreshTokenKeptNowhere) {
  ASSERT_EQ(keychain.read(AppSettings::kKeychainService, AppSettings::kKeychainAccount).error(),
            pelorin::keychain::Error::unavailable);
  const QString first = launch()->apiToken();
  const QString second = launch()->apiToken();
  EXPECT_EQ(first.size(), 36);
  EXPECT_EQ(second.size(), 36);
  EXPECT_NE(first, second);
  EXPECT_FALSE(defaults->contains(keys::kLegacyApiToken));
}

TEST_F(Offline, AnOldDefaultsTokenIsUsedButNotLeftInTheClear) {
  UserDefaults(folder / "defaults.json").set(keys::kLegacyApiToken, "OLD");
  EXPECT_EQ(launch()->apiToken(), "OLD");
  defaults->synchronize();
  EXPECT_FALSE(UserDefaults(folder / "defaults.json").contains(keys::kLegacyApiToken));
}

TEST_F(Offline, StoredValuesOfAnotherTypeReadAsTheDefaults) {
  {
    UserDefaults store(folder / "defaults.json");
    store.set(keys::kApiEnabled, "yes");
    store.set(keys::kCheckForUpdates, 0.0);
    store.set(keys::kOnboardingCompleted, "true");
  }
  auto settings = launch();
  EXPECT_FALSE(settings->apiEnabled());
  EXPECT_TRUE(settings->checkForUpdates());
  EXPECT_TRUE(settings->showOnboarding());

  defaults->set(keys::kApiEnabled, true);
  defaults->set(keys::kCheckForUpdates, false);
  defaults->set(keys::kOnboardingCompleted, true);
  settings = launch();
  EXPECT_TRUE(settings->apiEnabled());
  EXPECT_FALSE(settings->checkForUpdates());
  EXPECT_FALSE(settings->showOnboarding());
}

TEST(AppVersion, FallsBackWhenTheProgramHasNoVersion) {
  QCoreApplication::setApplicationVersion("");
  EXPECT_EQ(AppSettings::appVersion(), "0.0.0");
  QCoreApplication::setApplicationVersion("2.3.4");
  EXPECT_EQ(AppSettings::appVersion(), "2.3.4");
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
