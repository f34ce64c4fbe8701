// Driver installation, the version check and the uninstaller, on a
// simulated machine whose plug-in folder starts empty: the install line run
// by the real /bin/sh on awkward folder names, the version table, the failure
// texts, the device appearing and going, and the uninstaller's alerts.
#include <QApplication>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <functional>

#include "DriverManager.h"
#include "DriverVersionChecker.h"
#include "SettingsKeys.h"
#include "Uninstaller.h"
#include "support/ShellFixture.h"
#include "support/QtTestMain.h"
#include "platform/support/SpinEventLoop.h"

namespace pelorin::shell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A privileged shell that refuses with a fixed text, and counts its calls.
struct RefusingShell final : privileged::PrivilegedShell {
  // Lets a test tell a failure found before the shell was asked (0 calls) from a refusal by the
  // shell itself (1 call).
  int calls = 0;
  // The command text is ignored, so nothing on disk changes and a driver that was there beforehand
  // is still there afterwards.
  std::expected<void, std::string> run(const std::string&) override {
    ++calls;
    return std::unexpected(std::string("Request dismissed"));
  }
};

// A null version still writes a well-formed property list, only without the version key; that is a
// different case from having no file. Writing over an existing bundle replaces its version, since
// the stream truncates the file.
void writeBundle(const fs::path& bundle, const char* version) {
  // The output stream creates the file but no folders, so they have to come first; existing ones
  // are left alone.
  fs::create_directories(bundle / "Contents");
  std::ofstream(bundle / "Contents" / "Info.plist")
      << R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict>)"
      << (version ? std::string("<key>CFBundleShortVersionString</key><string>") + version + "</string>" : "")
      << "</dict></plist>";
}

class DriverInstallTest : public testing::ShellFixture {
 protected:
  // The variable holds for the whole process, so it is pointed into the scratch folder before a
  // test builds its machine or engine.
  DriverInstallTest() {
    ::setenv("PELORIN_RING_DIR", (scratch / "rings").c_str(), 1);
    fs::create_directories(scratch / "rings");
    fs::create_directories(halFolder());
  }
  // Without this, a later test in the same process would inherit the path of this test's scratch
  // folder.
  ~DriverInstallTest() override { ::unsetenv("PELORIN_RING_DIR"); }

  // The simulated machine watches this folder and manager() installs into it. Because both use the
  // same path, a copied bundle turns up as a device.
  fs::path halFolder() const { return scratch / "system" / "Library" / "Audio" / "Plug-Ins" / "HAL"; }

  // Replaces any earlier machine, so call it before building a manager on *system, not after.
  sim::AudioSystem& makeMachine() {
    sim::AudioSystem::Options o;
    o.hardware.devices = {speakersConfig(), microphoneConfig()};
    o.clock = &clock;
    o.pluginFolder = halFolder();
    system = std::make_unique<sim::AudioSystem>(o);
    return *system;
  }

  // Passing std::nullopt plays an app that ships no driver. The manager is built directly in the
  // caller's variable, without a copy or move.
  DriverManager manager(privileged::PrivilegedShell& shell,
                        std::optional<fs::path> bundled = fs::path(PELORIN_DRIVER_BUNDLE_DIR)) {
    // Only the first call builds the machine; further managers in the same test share it and see
    // the same installed bundle.
    if (!system) makeMachine();
    return DriverManager(*system, queue, shell, halFolder(), std::move(bundled));
  }

  // Installs and waits the 2 s for the success report.
  DriverInstallResult install(DriverManager& m) {
    // The completion writes into this local, so it has to arrive before the function returns.
    std::optional<DriverInstallResult> result;
    m.installDriver([&](DriverInstallResult r) { result = std::move(r); });
    // Failures may have reported by now; only a still pending success needs the clock moved on.
    if (!result) queue.advance(2s);
    // A completion that never came becomes an ordinary error, so the caller's assertion fails with
    // a text instead of reading an empty optional.
    return result.value_or(std::unexpected(DriverInstallError::installFailed("no completion")));
  }

  // Carries the commands out for real, unlike RefusingShell; the folders it works on all lie in
  // the scratch folder.
  privileged::SystemPrivilegedShell plainShell{false};
};

TEST_F(DriverInstallTest, TheInstallLineCopiesThroughAwkwardFolderNamesAndRunsNothing) {
  const fs::path marker = scratch / "ran";
  // Space, both kinds of quote, backslash, $( ) and backticks each have a meaning to the shell. If
  // either substitution were expanded, touch would create the marker file.
  const std::string awkward = std::string("a b'c\"d\\e$(touch ") + marker.string() + ")f`touch " +
                              marker.string() + "`g";
  // The marker's path brings its own slashes into the name, so this is a chain of nested folders,
  // which is why the parents are created recursively below.
  const fs::path source = scratch / awkward / "PelorinDriver.driver";
  fs::create_directories(source.parent_path());
  fs::copy(PELORIN_DRIVER_BUNDLE_DIR, source, fs::copy_options::recursive);
  // Needed here because the manager is built directly, with a target other than halFolder();
  // manager() would have done it.
  makeMachine();
  // Not created by the test: the install itself has to make the missing folders.
  const fs::path target = scratch / ("dest " + awkward) / "HAL";
  DriverManager m(*system, queue, plainShell, target, source);

  std::optional<DriverInstallResult> result;
  m.installDriver([&](DriverInstallResult r) { result = std::move(r); });
  EXPECT_FALSE(result.has_value());  // success is reported 2 s later
  // 1999 ms and then 1 ms pin the delay to exactly 2 s: nothing just before, the report on the
  // last millisecond.
  queue.advance(1999ms);
  EXPECT_FALSE(result.has_value());
  queue.advance(1ms);
  ASSERT_TRUE(result.has_value());
  EXPECT_TRUE(*result) << result->error().errorDescription().toStdString();
  EXPECT_TRUE(fs::exists(target / "PelorinDriver.driver" / "Contents" / "Info.plist"));
  // The intermediate copy beside the target must be gone once the install has succeeded.
  EXPECT_FALSE(fs::exists(target / "PelorinDriver.driver.installing"));
  EXPECT_FALSE(fs::exists(marker));
  EXPECT_FALSE(fs::exists(fs::current_path() / "ran"));
}

TEST_F(DriverInstallTest, AfterInstallTheDeviceIsListedAndTheEngineRunsOnIt) {
  auto m = manager(plainShell);
  EXPECT_FALSE(m.findVirtualDevice());
  ASSERT_TRUE(install(m));
  ASSERT_TRUE(m.findVirtualDevice());
  auto& e = makeEngine();
  EXPECT_TRUE(e.isRunning());
  EXPECT_EQ(e.pelorinDeviceID(), *m.findVirtualDevice());
  // The engine runs on the driver's device, so it goes before the driver is replaced and removed;
  // e must not be used from here on.
  engine.reset();

  // Installing again over an installed driver replaces it.
  ASSERT_TRUE(install(m));
  EXPECT_TRUE(m.findVirtualDevice());

  // The uninstaller takes it away again.
  alerts.answers = {0, 1};
  // Answers are button indices, taken one per alert: 0 confirms the removal, 1 keeps the app. The
  // trash step is therefore not reached, and its function can stay empty.
  Uninstaller({.driver = m, .settings = settings, .launchAtLogin = loginManager, .alerts = alerts,
               .outputRingFile = scratch / "rings" / "pelorin_audio.shm", .moveToTrash = {},
               .terminate = [this] { events.push_back("terminate"); }})
      .confirmUninstall();
  EXPECT_FALSE(fs::exists(m.driverInstallPath()));
  EXPECT_FALSE(m.findVirtualDevice());
  EXPECT_EQ(events, std::vector<std::string>{"terminate"});
}

TEST_F(DriverInstallTest, FailuresGiveTheirTexts) {
  RefusingShell refusing;
  auto missing = manager(refusing, std::nullopt);
  auto result = install(missing);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().errorDescription(), "No se pudo instalar el driver: Driver bundle not found in app");
  // The missing bundle is noticed before the shell is asked, so the user sees no pointless request
  // for rights.
  EXPECT_EQ(refusing.calls, 0);

  auto refused = manager(refusing);
  result = install(refused);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().errorDescription(), "No se pudo instalar el driver: Request dismissed");
  EXPECT_EQ(refusing.calls, 1);

  // A command that fails in the shell says how.
  auto failing = manager(plainShell, scratch / "no-such-bundle");
  // Only the start is compared, because what follows the exit status is the wording of the
  // system's own tools.
  result = install(failing);
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().errorDescription().startsWith("No se pudo instalar el driver: exit status 1"))
      << result.error().errorDescription().toStdString();
}

TEST_F(DriverInstallTest, VersionTable) {
  struct Case {
    const char* installed;  // nullptr: bundle without a version; "-": nothing installed
    const char* shipped;    // nullptr: shipped bundle without a version
    bool update;
  };
  // Parts compare as numbers, so 1.0.9 is older than 1.0.10, and 1.0 is older than 1.0.0 for
  // having fewer parts. A newer installed driver is not downgraded. An installed bundle without a
  // version counts as outdated, but only if the shipped one has a version; with nothing installed
  // there is nothing to update.
  const Case cases[] = {
      {"1.0.0", "1.0.0", false}, {"1.0.9", "1.0.10", true}, {"1.0", "1.0.0", true},
      {"1.0.10", "1.0.9", false}, {"2.0", "1.9.9", false},  {nullptr, "1.0.0", true},
      {"-", "1.0.0", false},      {nullptr, nullptr, false}, {"1.0.0", nullptr, false},
  };
  for (const auto& c : cases) {
    // Both bundles go before each row; otherwise the "-" row would still find the driver of the
    // row before it.
    fs::remove_all(halFolder() / "PelorinDriver.driver");
    fs::remove_all(scratch / "shipped");
    // A null pointer must not reach std::string, so it is mapped to an empty text. That differs
    // from "-", so the bundle is written, without a version.
    if (std::string(c.installed ? c.installed : "") != "-") writeBundle(halFolder() / "PelorinDriver.driver", c.installed);
    writeBundle(scratch / "shipped" / "PelorinDriver.driver", c.shipped);
    auto m = manager(plainShell, scratch / "shipped" / "PelorinDriver.driver");
    DriverVersionChecker checker(m);
    EXPECT_EQ(checker.needsUpdate(), c.update)
        << (c.installed ? c.installed : "(none)") << " vs " << (c.shipped ? c.shipped : "(none)");
  }
  // No installed information file at all, only the folder.
  fs::remove_all(halFolder() / "PelorinDriver.driver");
  // Unlike the "-" row, the driver folder exists here, and that alone is enough for the update to
  // be offered.
  fs::create_directories(halFolder() / "PelorinDriver.driver");
  auto m = manager(plainShell, scratch / "shipped" / "PelorinDriver.driver");
  // The table's last row left a shipped bundle without a version, which would rule out any update;
  // this overwrites it.
  writeBundle(scratch / "shipped" / "PelorinDriver.driver", "1.0.0");
  EXPECT_TRUE(DriverVersionChecker(m).needsUpdate());
}

// The installed bundle is outside input: what sits at its description must
// neither hang the start (a FIFO) nor fill the memory (an endless device);
// such a description is unreadable, so the update is offered.
TEST_F(DriverInstallTest, AnInstalledDescriptionThatIsAFifoOrAnEndlessDeviceIsUnreadable) {
  writeBundle(scratch / "shipped" / "PelorinDriver.driver", "1.0.0");
  const fs::path info = halFolder() / "PelorinDriver.driver" / "Contents" / "Info.plist";
  // An ASSERT returns only from its own lambda, so a failed plant is recorded and the loop goes
  // on.
  const std::function<void()> plant[] = {
      [&] { ASSERT_EQ(::mkfifo(info.c_str(), 0600), 0); },
      [&] { fs::create_symlink("/dev/zero", info); },
  };
  for (const auto& place : plant) {
    fs::remove_all(halFolder() / "PelorinDriver.driver");
    // Creates the folder but not the file: both mkfifo and create_symlink refuse a path that
    // already exists.
    fs::create_directories(info.parent_path());
    place();
    auto m = manager(plainShell, scratch / "shipped" / "PelorinDriver.driver");
    DriverVersionChecker checker(m);
    EXPECT_EQ(checker.installedVersion(), std::nullopt);
    EXPECT_TRUE(checker.needsUpdate());
  }
}

TEST_F(DriverInstallTest, UpdatingReRunsTheCheckAfterASuccess) {
  writeBundle(halFolder() / "PelorinDriver.driver", "0.9");
  auto m = manager(plainShell);
  DriverVersionChecker checker(m);
  ASSERT_TRUE(checker.needsUpdate());
  // Stays empty if the completion is never called, which the final comparison tells apart from
  // false.
  std::optional<bool> needsUpdateAtCompletion;
  checker.updateDriver([&](DriverInstallResult r) {
    ASSERT_TRUE(r);
    // Read inside the completion on purpose: the check must already have been repeated when the
    // caller is told.
    needsUpdateAtCompletion = checker.needsUpdate();
  });
  queue.advance(2s);
  EXPECT_EQ(needsUpdateAtCompletion, std::optional<bool>(false));
}

// Only the sign of the result counts. Leading zeros do not matter (1.01 equals 1.1), a version
// that is the start of another sorts first, and letters decide when the numbers are equal.
TEST(CompareVersions, NumericOrder) {
  EXPECT_LT(compareVersions("1.9", "1.10"), 0);
  EXPECT_EQ(compareVersions("1.01", "1.1"), 0);
  EXPECT_LT(compareVersions("1.0", "1.0.0"), 0);
  EXPECT_GT(compareVersions("1.0b", "1.0a"), 0);
  EXPECT_LT(compareVersions("9", "10"), 0);
  EXPECT_EQ(compareVersions("", ""), 0);
}

class UninstallerTest : public DriverInstallTest {
 protected:
  // Plants one of each trace the app leaves. The base constructor has already made the folders
  // these files go into. An empty driver folder will do, since the tests only ask whether it
  // exists.
  void SetUp() override {
    fs::create_directories(halFolder() / "PelorinDriver.driver");
    std::ofstream(ring()) << "ring";
    // Not handed to the uninstaller, so it has to survive and shows that the ring folder is not
    // simply emptied.
    std::ofstream(scratch / "rings" / "pelorin_mic.shm") << "mic";
    defaults.set(keys::kOnboardingCompleted, true);
    keychain.write(AppSettings::kKeychainService, AppSettings::kKeychainAccount, "TOKEN");
    loginManager.setEnabled(true);
  }
  fs::path ring() const { return scratch / "rings" / "pelorin_audio.shm"; }
  // Set alerts.answers first: the manager lives only for this call, so the whole dialogue runs
  // inside it. The two callbacks merely log their names, which lets the tests check their order
  // without moving or ending anything.
  void run(privileged::PrivilegedShell& shell, bool trashWorks = true) {
    auto m = manager(shell);
    Uninstaller({.driver = m, .settings = settings, .launchAtLogin = loginManager, .alerts = alerts,
                 .outputRingFile = ring(),
                 .moveToTrash = [this, trashWorks] {
                   events.push_back("trash");
                   return trashWorks;
                 },
                 .terminate = [this] { events.push_back("terminate"); }})
        .confirmUninstall();
  }
};

TEST_F(UninstallerTest, CancelChangesNothing) {
  alerts.answers = {1};
  run(plainShell);
  // An ASSERT, because the lines below index into the list; it also shows that no second alert
  // follows a cancel.
  ASSERT_EQ(alerts.shown.size(), 1u);
  EXPECT_EQ(alerts.shown[0].style, appkit::Alert::Style::critical);
  EXPECT_EQ(alerts.shown[0].message, "Desinstalar Pelorin");
  EXPECT_EQ(alerts.shown[0].informativeText,
            QString::fromUtf8("Se eliminará el driver de audio y las preferencias de la aplicación. Esta acción no se "
                              "puede deshacer."));
  EXPECT_EQ(alerts.shown[0].buttons, (QStringList{"Desinstalar", "Cancelar"}));
  EXPECT_TRUE(fs::exists(halFolder() / "PelorinDriver.driver"));
  EXPECT_TRUE(fs::exists(ring()));
  EXPECT_TRUE(defaults.boolValue(keys::kOnboardingCompleted, false));
  EXPECT_TRUE(events.empty());
}

TEST_F(UninstallerTest, ConfirmRemovesEverythingOffersTheTrashAndEnds) {
  alerts.answers = {0, 0};
  run(plainShell);
  EXPECT_FALSE(fs::exists(halFolder() / "PelorinDriver.driver"));
  EXPECT_FALSE(fs::exists(ring()));
  EXPECT_TRUE(fs::exists(scratch / "rings" / "pelorin_mic.shm"));
  EXPECT_FALSE(defaults.contains(keys::kOnboardingCompleted));
  // The keychain is asked on a thread of the settings' own.
  EXPECT_TRUE(pelorin::test::spinUntil([&] {
    // Asked anew on each turn until the entry is gone. The error is read only when there is no
    // value, and any error other than notFound keeps the wait going.
    const auto item = keychain.read(AppSettings::kKeychainService, AppSettings::kKeychainAccount);
    return !item && item.error() == keychain::Error::notFound;
  }));
  EXPECT_FALSE(loginManager.isEnabled());
  ASSERT_EQ(alerts.shown.size(), 2u);
  EXPECT_EQ(alerts.shown[1].message, QString::fromUtf8("Mover la aplicación a la papelera"));
  EXPECT_EQ(alerts.shown[1].informativeText,
            QString::fromUtf8("El driver y las preferencias se eliminaron correctamente. ¿Deseas mover Pelorin a la "
                              "papelera?"));
  EXPECT_EQ(alerts.shown[1].buttons, (QStringList{"Mover a la papelera", "No, mantener la app"}));
  EXPECT_EQ(events, (std::vector<std::string>{"trash", "terminate"}));
}

TEST_F(UninstallerTest, ARefusedRemovalIsReportedAndTheRestStillHappens) {
  RefusingShell refusing;
  // Confirm, dismiss the warning about the driver, then keep the app.
  alerts.answers = {0, 0, 1};
  run(refusing);
  EXPECT_TRUE(fs::exists(halFolder() / "PelorinDriver.driver"));
  // Deleting the ring file does not depend on the privileged shell, so the refusal does not stop
  // it.
  EXPECT_FALSE(fs::exists(ring()));
  EXPECT_FALSE(defaults.contains(keys::kOnboardingCompleted));
  ASSERT_EQ(alerts.shown.size(), 3u);
  EXPECT_EQ(alerts.shown[1].style, appkit::Alert::Style::warning);
  EXPECT_EQ(alerts.shown[1].message, "No se pudo eliminar el driver");
  EXPECT_EQ(alerts.shown[1].informativeText, "Request dismissed");
  // The closing text must not claim that the driver was removed, as it does after a full success.
  EXPECT_FALSE(alerts.shown[2].informativeText.contains("El driver"));
  EXPECT_EQ(events, std::vector<std::string>{"terminate"});  // "No, mantener la app"
}

TEST_F(UninstallerTest, NoInstalledDriverAsksForNoRightsAndATrashFailureIsShown) {
  fs::remove_all(halFolder() / "PelorinDriver.driver");
  RefusingShell refusing;
  // Confirm, choose the trash, then dismiss its failure. With no driver to remove there is no
  // driver warning in between, so the trash failure is the third alert.
  alerts.answers = {0, 0, 0};
  run(refusing, false);
  EXPECT_EQ(refusing.calls, 0);
  ASSERT_EQ(alerts.shown.size(), 3u);
  EXPECT_EQ(alerts.shown[2].style, appkit::Alert::Style::warning);
  EXPECT_EQ(alerts.shown[2].message, "No se pudo mover a la papelera");
  EXPECT_EQ(alerts.shown[2].informativeText,
            QString::fromUtf8("Puedes eliminar la aplicación manualmente desde la carpeta Aplicaciones."));
  EXPECT_EQ(alerts.shown[2].buttons, QStringList{"Aceptar"});
  // The app still ends after the failed move, and only after it was tried.
  EXPECT_EQ(events, (std::vector<std::string>{"trash", "terminate"}));
}

}  // namespace
}  // namespace pelorin::shell

PELORIN_QT_TEST_MAIN(QApplication)
