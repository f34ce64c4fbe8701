// The onboarding window in each of its states (the steps, the install's
// outcomes, the device found), each written as a picture into the build
// folder; and the desktop's sound settings opened from the device step.
#include <QApplication>
#include <QDir>
#include <QQuickItem>
#include <QTest>
#include <gtest/gtest.h>

#include <fstream>

#include "DriverManager.h"
#include "OnboardingWindowController.h"
#include "SoundSettings.h"
#include "support/ShellFixture.h"
#include "support/QtTestMain.h"

namespace pelorin::shell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A shell that runs nothing and answers as told.
struct ScriptedShell final : privileged::PrivilegedShell {
  std::function<std::expected<void, std::string>()> answer = [] { return std::expected<void, std::string>{}; };
  std::expected<void, std::string> run(const std::string&) override { return answer(); }
};

class OnboardingTest : public testing::ShellFixture {
 protected:
  OnboardingTest() {
    ::setenv("PELORIN_RING_DIR", (scratch / "rings").c_str(), 1);
    fs::create_directories(scratch / "rings");
    fs::create_directories(hal());
    sim::AudioSystem::Options o;
    o.hardware.devices = {speakersConfig(), microphoneConfig()};
    o.clock = &clock;
    o.pluginFolder = hal();
    system = std::make_unique<sim::AudioSystem>(o);
    driverManager = std::make_unique<DriverManager>(*system, queue, shell, hal(), fs::path(PELORIN_DRIVER_BUNDLE_DIR));
    onboarding = std::make_unique<OnboardingWindowController>(*driverManager, queue, defaults);
  }
  ~OnboardingTest() override {
    onboarding.reset();
    ::unsetenv("PELORIN_RING_DIR");
  }
  fs::path hal() const { return scratch / "HAL"; }
  // What the scripted install "copies": the real bundle.
  void placeDriver() { fs::copy(PELORIN_DRIVER_BUNDLE_DIR, hal() / "PelorinDriver.driver", fs::copy_options::recursive); }
  QQuickItem* item(const QString& name) const {
    return onboarding->window()->rootObject()->findChild<QQuickItem*>(name);
  }
  // The step is in place once its slide has ended.
  bool stepInPlace(int index) const {
    QQuickItem* step = item("step" + QString::number(index));
    return step && step->x() == 0 && step->opacity() == 1;
  }
  // Writes the window as shown into the build folder, once the step is in place.
  void picture(const char* name) {
    QDir().mkpath(PELORIN_SCREENSHOT_DIR);
    ASSERT_TRUE(QTest::qWaitFor([&] { return stepInPlace(onboarding->model().currentStep()); }, 60000));
    EXPECT_TRUE(onboarding->window()->grabWindow().save(QString(PELORIN_SCREENSHOT_DIR) + "/" + name));
  }
  QString detectionText() const {
    auto* text = item("detectionText");
    return text ? text->property("text").toString() : QString();
  }

  ScriptedShell shell;
  std::unique_ptr<DriverManager> driverManager;
  std::unique_ptr<OnboardingWindowController> onboarding;
};

// The window at each of its states, as a picture in the build folder. The
// flows themselves (clicks, polling, finishing, closing) are driven in the
// view's own tests.
TEST_F(OnboardingTest, EachStateIsPictured) {
  onboarding->show();
  auto& m = onboarding->model();
  QQuickView* window = onboarding->window();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->size(), QSize(520, 480));
  EXPECT_EQ(window->title(), "Pelorin");

  struct State {
    const char* picture;
    std::function<void()> reach;
    int step;
    const char* installState;
  };
  const auto installFails = [&] {
    shell.answer = [] { return std::expected<void, std::string>(std::unexpected(std::string("Request dismissed"))); };
    m.installDriver();
    queue.runPending();
    EXPECT_EQ(m.installError(), "No se pudo instalar el driver: Request dismissed");
  };
  const auto installSucceeds = [&] {
    shell.answer = [this] {
      placeDriver();
      return std::expected<void, std::string>{};
    };
    m.installDriver();  // "Reintentar"
    queue.advance(2s);
  };
  const State states[] = {
      {"onboarding-1-welcome.png", [] {}, 0, "idle"},
      {"onboarding-2-driver.png", [&] { m.next(); }, 1, "idle"},
      {"onboarding-2-driver-error.png", installFails, 1, "error"},
      {"onboarding-2-driver-installed.png", installSucceeds, 1, "success"},
      {"onboarding-3-device.png", [&] { m.next(); queue.runPending(); }, 2, "success"},
      {"onboarding-4-done.png", [&] { m.next(); }, 3, "success"},
  };
  QDir().mkpath(PELORIN_SCREENSHOT_DIR);
  for (const State& state : states) {
    SCOPED_TRACE(state.picture);
    state.reach();
    ASSERT_EQ(m.currentStep(), state.step);
    EXPECT_EQ(m.installState(), state.installState);
    ASSERT_TRUE(QTest::qWaitFor([&] { return stepInPlace(state.step); }, 60000));
    EXPECT_TRUE(window->grabWindow().save(QString(PELORIN_SCREENSHOT_DIR) + "/" + state.picture));
  }
  EXPECT_EQ(detectionText(), "Dispositivo Pelorin detectado");
}

// Sound-settings programs on a PATH of the test's own: each writes its name
// and arguments into a file when started.
class SoundSettingsTest : public OnboardingTest {
 protected:
  SoundSettingsTest() {
    fs::create_directories(bin());
    savedPath = qgetenv("PATH");
    savedDesktop = qgetenv("XDG_CURRENT_DESKTOP");
    qputenv("PATH", QByteArray::fromStdString(bin().string()));
  }
  ~SoundSettingsTest() override {
    qputenv("PATH", savedPath);
    qputenv("XDG_CURRENT_DESKTOP", savedDesktop);
  }
  fs::path bin() const { return scratch / "bin"; }
  void install(const std::string& program) {
    const fs::path script = bin() / program;
    std::ofstream(script) << "#!/bin/sh\necho \"" << program << " $*\" > '" << (scratch / "started").string() << "'\n";
    fs::permissions(script, fs::perms::owner_all);
  }
  // What was started, once it has written its file (at most 10 s).
  std::string started() {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    std::string line;
    while (line.empty() && std::chrono::steady_clock::now() < deadline) {
      std::ifstream in(scratch / "started");
      std::getline(in, line);
      if (line.empty()) QTest::qWait(20);
    }
    return line;
  }
  // Shows the device step and waits until it has faded in.
  void showDeviceStep() {
    onboarding->show();
    onboarding->model().setCurrentStep(OnboardingModel::kDeviceStep);
    ASSERT_TRUE(QTest::qWaitFor([&] { return item("step2")->opacity() == 1.0; }, 10000));
  }

  QByteArray savedPath, savedDesktop;
};

TEST_F(SoundSettingsTest, TheDesktopsOwnSettingsComeFirst) {
  struct Case {
    const char* desktop;
    std::vector<QString> firstPrograms;
  };
  const Case cases[] = {
      {"GNOME", {"gnome-control-center", "pavucontrol"}},
      {"ubuntu:GNOME", {"gnome-control-center", "pavucontrol"}},
      {"KDE", {"systemsettings", "kcmshell6", "kcmshell5", "pavucontrol"}},
      {"MATE", {"mate-volume-control", "pavucontrol"}},
      {"X-Cinnamon", {"cinnamon-settings", "pavucontrol"}},
      {"XFCE", {"pavucontrol", "pavucontrol-qt"}},
      {"", {"pavucontrol", "pavucontrol-qt", "gnome-control-center"}},
  };
  for (const Case& c : cases) {
    const auto order = SoundSettings::candidates(c.desktop);
    ASSERT_GE(order.size(), c.firstPrograms.size()) << c.desktop;
    for (std::size_t i = 0; i < c.firstPrograms.size(); ++i)
      EXPECT_EQ(order[i].program, c.firstPrograms[i]) << c.desktop << " #" << i;
    // Every program is tried once, whatever the desktop.
    EXPECT_EQ(order.size(), 8u) << c.desktop;
  }
  EXPECT_EQ(SoundSettings::candidates("GNOME")[0].arguments, QStringList{"sound"});
  EXPECT_EQ(SoundSettings::candidates("KDE")[0].arguments, QStringList{"kcm_pulseaudio"});
}

TEST_F(SoundSettingsTest, TheButtonStartsTheInstalledSettingsProgram) {
  install("pavucontrol");
  install("gnome-control-center");
  qputenv("XDG_CURRENT_DESKTOP", "GNOME");
  showDeviceStep();
  auto& m = onboarding->model();
  QMetaObject::invokeMethod(item("settingsButton"), "clicked");
  EXPECT_EQ(started(), "gnome-control-center sound");
  EXPECT_EQ(m.soundSettingsError(), "");
  EXPECT_FALSE(item("soundSettingsErrorRow")->isVisible());

  fs::remove(scratch / "started");
  qputenv("XDG_CURRENT_DESKTOP", "XFCE");
  m.openSoundSettings();
  EXPECT_EQ(started(), "pavucontrol ");
}

TEST_F(SoundSettingsTest, WithoutAnySettingsProgramTheErrorRowSaysSo) {
  showDeviceStep();
  auto& m = onboarding->model();
  QMetaObject::invokeMethod(item("settingsButton"), "clicked");
  EXPECT_EQ(m.soundSettingsError(), "No se encontró ningún programa de ajustes de sonido.");
  EXPECT_TRUE(item("soundSettingsErrorRow")->isVisible());
  EXPECT_EQ(item("soundSettingsError")->property("text").toString(), m.soundSettingsError());
  picture("onboarding-3-no-sound-settings.png");
  // Once a program is there, the row goes.
  install("pavucontrol");
  m.openSoundSettings();
  EXPECT_EQ(started(), "pavucontrol ");
  EXPECT_FALSE(item("soundSettingsErrorRow")->isVisible());
}

}  // namespace
}  // namespace pelorin::shell

PELORIN_QT_TEST_MAIN(QApplication)
