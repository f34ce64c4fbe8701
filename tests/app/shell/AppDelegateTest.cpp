// Start-up order with scripted alerts, onboarding in the same process,
// start-up without a display, another start of the program, and
// termination, on a simulated machine with the real driver.
#include "AppDelegate.h"

#include <QApplication>
#include <gtest/gtest.h>

#include "AudioEngine.h"
#include "PopoverWindow.h"
#include "SettingsKeys.h"
#include "support/ShellFixture.h"
#include "support/QtTestMain.h"

namespace pelorin::shell {
namespace {

// Drives AppDelegate through first launch, later launches, a second start and shutdown, and checks
// which steps happen and in what order. The callbacks handed to the delegate append a short name
// to the shared `events` list, so one exact comparison catches missing, extra and misplaced steps
// alike. A test sets `defaults`, `needsUpdate` and any alert answers, builds the delegate with
// makeDelegate, then calls applicationDidFinishLaunching. The audio engine and status bar
// controller are real objects, while onboarding, the driver update and termination are only
// recorded.
struct FakeOnboarding final : Onboarding {
  explicit FakeOnboarding(std::vector<std::string>& events) : events(events) {}
  void show() override { events.push_back("onboarding"); }
  std::vector<std::string>& events;
};

class AppDelegateTest : public testing::ShellFixture {
 protected:
  // The fixture owns the delegate, so the returned reference is good only until `delegate` is
  // reset or makeDelegate runs again. makeSystem comes first because makeEngine dereferences
  // `system` when the delegate asks for an engine.
  AppDelegate& makeDelegate(bool windowless = false) {
    makeSystem();
    delegate = std::make_unique<AppDelegate>(AppDelegate::Services{
        .defaults = defaults,
        .alerts = alerts,
        .driverNeedsUpdate =
            [this] {
              // Recording the question itself lets a test prove that it was never asked.
              // `needsUpdate` is read at the call, not when the delegate is built.
              events.push_back("version check");
              return needsUpdate;
            },
        .updateDriver = [this] { events.push_back("update driver"); },
        .makeOnboarding =
            [this] {
              auto o = std::make_unique<FakeOnboarding>(events);
              // The raw pointer is taken before ownership moves to the delegate, so a test can
              // fire the callbacks as the onboarding would.
              onboarding = o.get();
              return std::unique_ptr<Onboarding>(std::move(o));
            },
        .makeEngine =
            [this] {
              events.push_back("engine");
              return std::make_unique<audio::AudioEngine>(*system, queue);
            },
        .makeStatusBar =
            [this](audio::AudioEngine& engine, AppUpdater& updater) -> std::unique_ptr<QObject> {
          events.push_back("status item");
          return std::make_unique<StatusBarController>(engine, updater, statusBarServices());
        },
        .terminate = [this] { events.push_back("terminate"); },
        .onRunning = [this] { events.push_back("running"); },
        .windowless = windowless,
    });
    // What exists while an alert is up.
    alerts.whileShown = [this](const appkit::Alert&) {
      // Reads `delegate`, so it is installed only once that pointer is set. The text depends on
      // whether an engine exists at the moment the alert is up.
      events.push_back(delegate->audioEngine() ? "alert with engine" : "alert before engine");
    };
    return *delegate;
  }

  void TearDown() override {
    // The delegate goes before the base teardown because its callbacks capture this fixture and
    // its engine was built on `system` and `queue`.
    delegate.reset();
    ShellFixture::TearDown();
  }

  bool needsUpdate = false;
  // Not owned: it dangles once the delegate releases the onboarding.
  FakeOnboarding* onboarding = nullptr;
  std::unique_ptr<AppDelegate> delegate;
};

TEST_F(AppDelegateTest, AFreshUserSeesOnlyTheOnboarding) {
  needsUpdate = true;  // an old driver is installed, but this is the first launch
  auto& d = makeDelegate();
  // The updater already runs after construction, before launching has finished.
  EXPECT_TRUE(d.appUpdater().updaterController().isStarted());
  d.applicationDidFinishLaunching();
  // No "version check" in the list: the outdated driver is not even asked about on a first launch.
  EXPECT_EQ(events, std::vector<std::string>{"onboarding"});
  EXPECT_EQ(d.audioEngine(), nullptr);
  EXPECT_EQ(d.statusBarController(), nullptr);
  EXPECT_TRUE(alerts.shown.empty());
}

// Without a display nothing can be shown or answered: the engine alone runs,
// whether onboarding was completed or not, and nothing is asked.
TEST_F(AppDelegateTest, WithoutADisplayOnlyTheEngineRuns) {
  for (const bool completed : {false, true}) {
    events.clear();
    defaults.set(keys::kOnboardingCompleted, completed);
    needsUpdate = true;
    auto& d = makeDelegate(/*windowless=*/true);
    d.applicationDidFinishLaunching();
    EXPECT_EQ(events, (std::vector<std::string>{"engine", "running"})) << completed;
    EXPECT_NE(d.audioEngine(), nullptr);
    EXPECT_EQ(d.statusBarController(), nullptr);
    EXPECT_TRUE(alerts.shown.empty());
    EXPECT_EQ(defaults.boolValue(keys::kOnboardingCompleted, false), completed);  // left as it was
    d.showInterface();  // another start: nothing to show
    EXPECT_EQ(events, (std::vector<std::string>{"engine", "running"}));
    // Each round tears down its delegate before makeDelegate calls makeSystem again.
    delegate.reset();
    engine.reset();
  }
}

TEST_F(AppDelegateTest, AnotherStartShowsTheOnboardingOrTheMainView) {
  auto& d = makeDelegate();
  d.applicationDidFinishLaunching();
  EXPECT_EQ(events, std::vector<std::string>{"onboarding"});
  d.showInterface();
  // The entries count calls of show(), not onboardings created, since the factory records nothing.
  EXPECT_EQ(events, (std::vector<std::string>{"onboarding", "onboarding"}));

  delegate.reset();
  events.clear();
  defaults.set(keys::kOnboardingCompleted, true);
  auto& running = makeDelegate();
  running.applicationDidFinishLaunching();
  auto* bar = qobject_cast<StatusBarController*>(running.statusBarController());
  ASSERT_NE(bar, nullptr);
  // Start-up alone leaves the popover closed; only the second start opens it.
  EXPECT_FALSE(bar->popover().isVisible());
  running.showInterface();
  EXPECT_TRUE(bar->popover().isVisible());
}

TEST_F(AppDelegateTest, AnOlderDriverIsOfferedBeforeTheEngineExists) {
  struct Case {
    // Index of the button pressed: 0 is "Actualizar", which adds "update driver" before "engine";
    // 1 is "Más tarde", which skips that step. Both end in "running".
    int answer;
    std::vector<std::string> events;
  };
  const Case cases[] = {
      {0, {"version check", "alert before engine", "update driver", "engine", "status item", "running"}},
      {1, {"version check", "alert before engine", "engine", "status item", "running"}},  // "Más tarde"
  };
  for (const auto& c : cases) {
    events.clear();
    // Cleared each round, or the second round would find two alerts where exactly one is expected.
    alerts.shown.clear();
    defaults.set(keys::kOnboardingCompleted, true);
    needsUpdate = true;
    alerts.answers = {c.answer};
    auto& d = makeDelegate();
    d.applicationDidFinishLaunching();
    EXPECT_EQ(events, c.events) << c.answer;
    ASSERT_EQ(alerts.shown.size(), 1u);
    const auto& alert = alerts.shown[0];
    EXPECT_EQ(alert.style, appkit::Alert::Style::informational);
    EXPECT_EQ(alert.message, QString::fromUtf8("Actualización de driver disponible"));
    EXPECT_EQ(alert.informativeText,
              QString::fromUtf8("Hay una nueva versión del driver de audio. ¿Deseas actualizarlo ahora?"));
    EXPECT_EQ(alert.buttons, (QStringList{"Actualizar", QString::fromUtf8("Más tarde")}));
    EXPECT_NE(d.audioEngine(), nullptr);
    EXPECT_NE(d.statusBarController(), nullptr);
    delegate.reset();
    engine.reset();
  }
}

TEST_F(AppDelegateTest, AnUpToDateDriverStartsAtOnce) {
  defaults.set(keys::kOnboardingCompleted, true);
  auto& d = makeDelegate();
  d.applicationDidFinishLaunching();
  EXPECT_EQ(events, (std::vector<std::string>{"version check", "engine", "status item", "running"}));
  EXPECT_TRUE(alerts.shown.empty());
  ASSERT_NE(d.audioEngine(), nullptr);
  // No events are processed in between, so the engine must be started within
  // applicationDidFinishLaunching itself.
  EXPECT_TRUE(d.audioEngine()->isRunning());
}

TEST_F(AppDelegateTest, FinishingOnboardingStartsTheEngineWithoutAnOffer) {
  // Would show up as "version check" in the list if finishing the onboarding took the same path as
  // an ordinary launch.
  needsUpdate = true;
  auto& d = makeDelegate();
  d.applicationDidFinishLaunching();
  ASSERT_NE(onboarding, nullptr);
  defaults.set(keys::kOnboardingCompleted, true);  // what the onboarding does when it ends
  onboarding->onComplete();
  EXPECT_NE(d.onboardingController(), nullptr);  // released on the next turn, not inside its own call
  // Runs the deferred release; from here on `onboarding` must not be used.
  QCoreApplication::processEvents();
  EXPECT_EQ(d.onboardingController(), nullptr);
  EXPECT_EQ(events, (std::vector<std::string>{"onboarding", "engine", "status item", "running"}));
  EXPECT_TRUE(alerts.shown.empty());
}

TEST_F(AppDelegateTest, ClosingTheOnboardingWithoutFinishingEndsTheProgram) {
  auto& d = makeDelegate();
  d.applicationDidFinishLaunching();
  ASSERT_NE(onboarding, nullptr);
  onboarding->onClosedWithoutFinishing();
  // The fake terminate only records, so the test can go on to call applicationWillTerminate
  // itself.
  EXPECT_EQ(events, (std::vector<std::string>{"onboarding", "terminate"}));
  EXPECT_EQ(d.audioEngine(), nullptr);
  d.applicationWillTerminate();  // no engine: nothing to stop
}

TEST_F(AppDelegateTest, QuitThenTerminationStopsTheEngineTwiceHarmlessly) {
  defaults.set(keys::kOnboardingCompleted, true);
  auto& d = makeDelegate();
  // Noted before launch, to compare with the default output after shutdown.
  const auto speakerId = speakers().id();
  d.applicationDidFinishLaunching();
  ASSERT_TRUE(d.audioEngine()->isRunning());
  // The unchecked cast holds because makeStatusBar in this fixture builds exactly this type.
  auto* statusBar = static_cast<StatusBarController*>(d.statusBarController());
  statusBar->quitApp();
  // quitApp has stopped the engine by itself; the call below then meets an engine that is already
  // stopped.
  EXPECT_FALSE(d.audioEngine()->isRunning());
  d.applicationWillTerminate();
  EXPECT_FALSE(d.audioEngine()->isRunning());
  EXPECT_EQ(system->defaultOutputDevice(), speakerId);
  EXPECT_EQ(events.back(), "terminate");
}

}  // namespace
}  // namespace pelorin::shell

PELORIN_QT_TEST_MAIN(QApplication)
