// The onboarding window in each of its states (the steps, the install's
// outcomes, the device found), each written as a picture into the build
// folder.
#include <QApplication>
#include <QDir>
#include <QQuickItem>
#include <QTest>
#include <gtest/gtest.h>

#include "DriverManager.h"
#include "OnboardingWindowController.h"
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

}  // namespace
}  // namespace pelorin::shell

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
