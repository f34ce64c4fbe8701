// The onboarding: steps, the install states, the device polling that runs
// only while the device step is shown, completion through "Finalizar", and
// closing the window without finishing. Each step is also written as a
// picture into the build folder.
#include <QApplication>
#include <QDir>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <fstream>

#include "DriverManager.h"
#include "OnboardingWindowController.h"
#include "SettingsKeys.h"
#include "support/ShellFixture.h"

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
    onboarding->onComplete = [this] { events.push_back("complete"); };
    onboarding->onClosedWithoutFinishing = [this] { events.push_back("closed"); };
  }
  ~OnboardingTest() override {
    onboarding.reset();
    ::unsetenv("PELORIN_RING_DIR");
  }
  fs::path hal() const { return scratch / "HAL"; }
  // What the scripted install "copies": the real bundle.
  void placeDriver() { fs::copy(PELORIN_DRIVER_BUNDLE_DIR, hal() / "PelorinDriver.driver", fs::copy_options::recursive); }
  void picture(const char* name) {
    QDir().mkpath(PELORIN_SCREENSHOT_DIR);
    QTest::qWait(50);
    EXPECT_TRUE(onboarding->window()->grabWindow().save(QString(PELORIN_SCREENSHOT_DIR) + "/" + name));
  }
  QString detectionText() {
    auto* item = onboarding->window()->rootObject()->findChild<QQuickItem*>("detectionText");
    return item ? item->property("text").toString() : QString();
  }

  ScriptedShell shell;
  std::unique_ptr<DriverManager> driverManager;
  std::unique_ptr<OnboardingWindowController> onboarding;
};

TEST_F(OnboardingTest, StepsInstallPollingAndFinish) {
  onboarding->show();
  auto& m = onboarding->model();
  QQuickView* window = onboarding->window();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->size(), QSize(520, 480));
  EXPECT_EQ(window->title(), "Pelorin");
  EXPECT_EQ(m.currentStep(), 0);
  picture("onboarding-1-welcome.png");

  m.next();
  EXPECT_EQ(m.installState(), "idle");
  picture("onboarding-2-driver.png");
  shell.answer = [this] {
    placeDriver();
    return std::expected<void, std::string>{};
  };
  m.installDriver();
  EXPECT_EQ(m.installState(), "installing");
  queue.advance(2s);
  EXPECT_EQ(m.installState(), "success");
  picture("onboarding-2-driver-installed.png");

  m.next();
  EXPECT_TRUE(m.isPolling());
  queue.runPending();
  EXPECT_TRUE(m.isDeviceDetected());
  EXPECT_EQ(detectionText(), "Dispositivo Pelorin detectado");
  picture("onboarding-3-device.png");

  m.back();
  EXPECT_FALSE(m.isPolling());
  EXPECT_EQ(m.installState(), "success");  // kept across steps
  m.next();
  m.next();
  EXPECT_FALSE(m.isPolling());
  EXPECT_EQ(m.currentStep(), 3);
  picture("onboarding-4-done.png");

  m.finish();
  EXPECT_TRUE(defaults.boolValue(keys::kOnboardingCompleted, false));
  EXPECT_EQ(onboarding->window(), nullptr);
  EXPECT_EQ(events, std::vector<std::string>{"complete"});
}

TEST_F(OnboardingTest, SkippingWithoutADriverKeepsPollingEveryTwoSeconds) {
  onboarding->show();
  auto& m = onboarding->model();
  m.next();
  m.next();  // "Omitir"
  ASSERT_EQ(m.currentStep(), 2);
  queue.runPending();
  EXPECT_FALSE(m.isDeviceDetected());
  EXPECT_EQ(detectionText(), "Dispositivo Pelorin no detectado");
  // The driver appears while the step is shown: the next 2 s check sees it.
  placeDriver();
  system->restartAudioServer();
  queue.advance(1900ms);
  EXPECT_FALSE(m.isDeviceDetected());
  queue.advance(100ms);
  EXPECT_TRUE(m.isDeviceDetected());
}

TEST_F(OnboardingTest, AFailedInstallShowsTheErrorAndCanBeRetried) {
  onboarding->show();
  auto& m = onboarding->model();
  m.next();
  shell.answer = [] { return std::expected<void, std::string>(std::unexpected(std::string("Request dismissed"))); };
  m.installDriver();
  queue.runPending();
  EXPECT_EQ(m.installState(), "error");
  EXPECT_EQ(m.installError(), "No se pudo instalar el driver: Request dismissed");
  picture("onboarding-2-driver-error.png");
  shell.answer = [] { return std::expected<void, std::string>{}; };
  m.installDriver();  // "Reintentar"
  queue.advance(2s);
  EXPECT_EQ(m.installState(), "success");
}

TEST_F(OnboardingTest, ClosingTheWindowIsNotFinishing) {
  onboarding->show();
  onboarding->window()->close();
  QCoreApplication::processEvents();
  EXPECT_FALSE(defaults.contains(keys::kOnboardingCompleted));
  EXPECT_EQ(events, std::vector<std::string>{"closed"});
}

}  // namespace
}  // namespace pelorin::shell

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
