// Launch at login: one call per change, a refusal set back once, the
// settings following on a later event-loop turn, and the real autostart
// entry written, removed and refused.
#include "LaunchAtLogin.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <fstream>

#include "AppSettings.h"
#include "AutostartEntry.h"
#include "SecretStore.h"
#include "support/FakeLoginItems.h"
#include "support/ScratchFolder.h"

namespace {

using pelorin::login::AutostartEntry;
using pelorin::login::Status;
using pelorin::shell::AppSettings;
using pelorin::shell::LaunchAtLogin;
using pelorin::testing::FakeLoginItems;

// A keychain that keeps nothing: these tests are about the login item.
struct NoKeychain final : pelorin::keychain::SecretStore {
  std::expected<std::string, pelorin::keychain::Error> read(const std::string&, const std::string&) override {
    return std::unexpected(pelorin::keychain::Error::notFound);
  }
  std::expected<void, pelorin::keychain::Error> write(const std::string&, const std::string&,
                                                      const std::string&) override {
    return {};
  }
  std::expected<void, pelorin::keychain::Error> remove(const std::string&, const std::string&) override { return {}; }
};

TEST(LaunchAtLogin, StartsFromTheServiceAndCallsOnlyOnChanges) {
  FakeLoginItems items;
  items.initial = Status::enabled;
  LaunchAtLogin manager(items);
  EXPECT_TRUE(manager.isEnabled());
  EXPECT_EQ(items.calls(), 0);

  QSignalSpy spy(&manager, &LaunchAtLogin::isEnabledChanged);
  manager.setEnabled(true);
  EXPECT_EQ(items.calls(), 0);
  EXPECT_EQ(spy.count(), 1);  // published although unchanged
  manager.setEnabled(false);
  manager.setEnabled(false);
  EXPECT_EQ(items.unregisterCalls, 1);
  EXPECT_EQ(items.registerCalls, 0);
}

TEST(LaunchAtLogin, ARefusalIsSetBackOnceAndTheSettingsFollowLater) {
  struct Case {
    bool refuseRegister, refuseUnregister;
    int registerCalls, unregisterCalls;
  };
  // Turning on: refused registration → one unregistration; both refused →
  // still exactly two calls.
  for (const Case c : {Case{true, false, 1, 1}, Case{true, true, 1, 1}}) {
    pelorin::testing::ScratchFolder folder;
    FakeLoginItems items;
    items.refuseRegister = c.refuseRegister;
    items.refuseUnregister = c.refuseUnregister;
    LaunchAtLogin manager(items);
    pelorin::defaults::UserDefaults defaults(folder / "d.json");
    NoKeychain keychain;
    AppSettings settings({defaults, keychain, manager});

    settings.setLaunchAtLogin(true);
    EXPECT_FALSE(manager.isEnabled());
    EXPECT_TRUE(settings.launchAtLogin());  // not yet: on a later turn
    QCoreApplication::processEvents();
    EXPECT_FALSE(settings.launchAtLogin());
    EXPECT_EQ(items.registerCalls, c.registerCalls);
    EXPECT_EQ(items.unregisterCalls, c.unregisterCalls);
  }
}

TEST(LaunchAtLogin, TurningOffWhenRefusedStaysOn) {
  FakeLoginItems items;
  items.initial = Status::enabled;
  items.refuseUnregister = true;
  LaunchAtLogin manager(items);
  manager.setEnabled(false);
  EXPECT_TRUE(manager.isEnabled());
  EXPECT_EQ(items.unregisterCalls, 1);
  EXPECT_EQ(items.registerCalls, 1);
}

TEST(LaunchAtLogin, TheAutostartEntryIsWrittenRemovedAndRefused) {
  pelorin::testing::ScratchFolder folder;
  AutostartEntry entry(folder / "autostart", "/usr/bin/pelorin");
  LaunchAtLogin manager(entry);
  manager.setEnabled(true);
  EXPECT_TRUE(std::filesystem::exists(folder / "autostart" / "pelorin.desktop"));
  manager.setEnabled(false);
  EXPECT_FALSE(std::filesystem::exists(folder / "autostart" / "pelorin.desktop"));
  EXPECT_FALSE(LaunchAtLogin(entry).isEnabled());

  // A file where the folder should be: the switch goes back once.
  std::ofstream(folder / "blocked") << "x";
  AutostartEntry blocked(folder / "blocked", "/usr/bin/pelorin");
  LaunchAtLogin refused(blocked);
  QSignalSpy spy(&refused, &LaunchAtLogin::isEnabledChanged);
  refused.setEnabled(true);
  EXPECT_FALSE(refused.isEnabled());
  ASSERT_EQ(spy.count(), 2);
  EXPECT_TRUE(spy.at(0).at(0).toBool());
  EXPECT_FALSE(spy.at(1).at(0).toBool());
}

}  // namespace
