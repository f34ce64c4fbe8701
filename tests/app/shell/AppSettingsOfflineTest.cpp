// The settings with no keychain reachable, or with one that never answers
// (a password prompt nobody answers): the token lives in the settings file,
// readable by its owner only, and stays across launches. Also stored values
// of the wrong type, and the version text.
#include <QCoreApplication>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "AppSettings.h"
#include "LaunchAtLogin.h"
#include "SecretServiceStore.h"
#include "SettingsKeys.h"
#include "log/Logger.h"
#include "platform/support/SpinEventLoop.h"
#include "support/FakeLoginItems.h"
#include "support/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;
using pelorin::defaults::UserDefaults;
using pelorin::keychain::Error;
using pelorin::shell::AppSettings;
using pelorin::shell::LaunchAtLogin;
using pelorin::test::spinUntil;
namespace keys = pelorin::shell::keys;

constexpr auto kOwnerOnly = fs::perms::owner_read | fs::perms::owner_write;

// A keychain waiting at a password prompt: each call waits until the test
// answers the prompt (or long after the test's own deadlines), then says it
// holds `held`.
class PromptingKeychain final : public pelorin::keychain::SecretStore {
 public:
  std::expected<std::string, Error> read(const std::string&, const std::string&) override {
    waitForAnswer();
    return held;
  }
  std::expected<void, Error> write(const std::string&, const std::string&, const std::string&) override {
    waitForAnswer();
    return {};
  }
  std::expected<void, Error> remove(const std::string&, const std::string&) override {
    waitForAnswer();
    return {};
  }
  void answer() {
    const std::lock_guard lock(mutex_);
    answered_ = true;
    changed_.notify_all();
  }
  std::vector<std::thread::id> callers() const {
    const std::lock_guard lock(mutex_);
    return callers_;
  }

  std::string held = "KEYCHAIN-TOKEN";

 private:
  void waitForAnswer() {
    std::unique_lock lock(mutex_);
    callers_.push_back(std::this_thread::get_id());
    changed_.wait_for(lock, std::chrono::seconds(120), [this] { return answered_; });
  }
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool answered_ = false;
  std::vector<std::thread::id> callers_;
};

struct Offline : ::testing::Test {
  // One launch of the program, up to the moment its token is known.
  std::unique_ptr<AppSettings> launch(pelorin::keychain::SecretStore& store, std::chrono::milliseconds patience) {
    if (defaults) defaults->synchronize();  // the earlier launch has ended
    defaults = std::make_unique<UserDefaults>(file());
    auto settings = std::make_unique<AppSettings>(AppSettings::Services{*defaults, store, loginManager, patience});
    settings->loadToken();
    EXPECT_TRUE(spinUntil([&] { return settings->tokenKnown(); }));
    return settings;
  }
  std::unique_ptr<AppSettings> launch() { return launch(keychain, AppSettings::kKeychainPatience); }
  fs::path file() const { return folder / "defaults.json"; }
  // What the file holds once every write so far has landed.
  std::string storedToken() {
    defaults->synchronize();
    return UserDefaults(file()).text(keys::kApiToken);
  }
  fs::perms fileAccess() const { return fs::status(file()).permissions() & fs::perms::all; }

  pelorin::testing::ScratchFolder folder;
  pelorin::testing::FakeLoginItems loginItems;
  LaunchAtLogin loginManager{loginItems};
  // The test's session bus address leads nowhere: no Secret Service.
  pelorin::keychain::SecretServiceStore keychain;
  std::unique_ptr<UserDefaults> defaults;
};

TEST_F(Offline, WithoutAKeychainANewTokenIsKeptInTheFileAndStaysAcrossLaunches) {
  ASSERT_EQ(keychain.read(AppSettings::kKeychainService, AppSettings::kKeychainAccount).error(), Error::unavailable);
  auto first = launch();
  const QString token = first->apiToken();
  EXPECT_EQ(token.size(), 36);
  EXPECT_EQ(first->tokenStore(), AppSettings::TokenStore::settingsFile);
  EXPECT_EQ(storedToken(), token.toStdString());
  EXPECT_EQ(fileAccess(), kOwnerOnly);
  first.reset();
  EXPECT_EQ(launch()->apiToken(), token);
}

TEST_F(Offline, WithoutAKeychainTheUsersOwnTokenStaysAndTheFileBecomesOwnerOnly) {
  // Written by hand before the first start, readable by all.
  UserDefaults(file()).set(keys::kApiToken, "MY-OWN-TOKEN");
  fs::permissions(file(), kOwnerOnly | fs::perms::group_read | fs::perms::others_read);
  auto settings = launch();
  EXPECT_EQ(settings->apiToken(), "MY-OWN-TOKEN");
  EXPECT_EQ(storedToken(), "MY-OWN-TOKEN");
  EXPECT_EQ(fileAccess(), kOwnerOnly);

  // A new token from the API module replaces it there, for the next launch too.
  settings->setApiToken("REGENERATED");
  EXPECT_EQ(storedToken(), "REGENERATED");
  settings.reset();
  EXPECT_EQ(launch()->apiToken(), "REGENERATED");
}

TEST_F(Offline, AKeychainThatDoesNotAnswerHoldsUpNothingAndTheFilesTokenServes) {
  UserDefaults(file()).set(keys::kApiToken, "FILE-TOKEN");
  PromptingKeychain prompting;
  auto logs = std::make_shared<pelorin::log::CaptureSink>();
  pelorin::log::setSink(logs);
  defaults = std::make_unique<UserDefaults>(file());
  auto settings = std::make_unique<AppSettings>(
      AppSettings::Services{*defaults, prompting, loginManager, std::chrono::milliseconds(200)});
  QSignalSpy known(settings.get(), &AppSettings::tokenKnownChanged);
  // Whatever fails, the prompt is answered before the settings go (they wait
  // for the call in flight) and the log goes back to standard error.
  const std::shared_ptr<void> atEnd(nullptr, [&](void*) {
    prompting.answer();
    pelorin::log::setSink(nullptr);
  });

  settings->loadToken();  // returns while the keychain waits
  EXPECT_FALSE(settings->tokenKnown());
  ASSERT_TRUE(spinUntil([&] { return settings->tokenKnown(); }));
  EXPECT_EQ(settings->apiToken(), "FILE-TOKEN");
  EXPECT_EQ(settings->tokenStore(), AppSettings::TokenStore::settingsFile);
  EXPECT_EQ(known.count(), 1);
  ASSERT_FALSE(prompting.callers().empty());
  for (const auto& caller : prompting.callers()) EXPECT_NE(caller, std::this_thread::get_id());

  // The prompt answered late: the token of this run stays what it is.
  prompting.answer();
  ASSERT_TRUE(spinUntil([&] {
    return logs->contains("the keychain answered after the token was settled: it is asked again at the next start");
  }));
  EXPECT_EQ(settings->apiToken(), "FILE-TOKEN");
  EXPECT_EQ(storedToken(), "FILE-TOKEN");
  EXPECT_EQ(known.count(), 1);
}

TEST_F(Offline, StoredValuesOfAnotherTypeReadAsTheDefaults) {
  {
    UserDefaults store(file());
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
