// Qt Quick Test runner for the onboarding window: `onboarding` (a fixture)
// builds the real window controller over a simulated machine with the real
// driver bundle, a scripted privileged shell, scratch user defaults and a
// main queue on virtual time, so the tests drive polling by advancing that
// time instead of waiting.
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QtQuickTest>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <unistd.h>

#include "hal/AudioSystem.h"
#include "DriverManager.h"
#include "KitFonts.h"
#include "OnboardingWindowController.h"
#include "Palette.h"
#include "PrivilegedShell.h"
#include "SettingsKeys.h"
#include "UserDefaults.h"
#include "queue/ManualMainQueue.h"

namespace fs = std::filesystem;
using namespace pelorin;

namespace {

// A shell that runs nothing: it "copies" the bundle itself, or fails with
// the text it was given.
struct ScriptedShell final : privileged::PrivilegedShell {
  std::function<std::expected<void, std::string>()> answer;
  std::expected<void, std::string> run(const std::string&) override { return answer(); }
};

class OnboardingFixture : public QObject {
  Q_OBJECT
  Q_PROPERTY(QQuickItem* view READ view NOTIFY rebuilt)
  Q_PROPERTY(QObject* model READ model NOTIFY rebuilt)

 public:
  OnboardingFixture() : scratch_(fs::temp_directory_path() / ("pelorin-onboarding-view-" + std::to_string(::getpid()))) {}
  ~OnboardingFixture() override {
    teardown();
    std::error_code ignored;
    fs::remove_all(scratch_, ignored);
  }

  // A fresh machine without the driver and a shown onboarding window.
  Q_INVOKABLE void reset() {
    teardown();
    fs::remove_all(scratch_);
    fs::create_directories(scratch_ / "rings");
    fs::create_directories(hal());
    ::setenv("PELORIN_RING_DIR", (scratch_ / "rings").c_str(), 1);
    queue_ = std::make_unique<ManualMainQueue>();
    clock_ = std::make_unique<sim::ManualAudioClock>(0);
    sim::AudioSystem::Options o;
    sim::HardwareDeviceConfig speakers;
    speakers.name = "Speakers";
    speakers.uid = "spk";
    speakers.outputChannels = 2;
    o.hardware.devices = {speakers};
    o.clock = clock_.get();
    o.pluginFolder = hal();
    system_ = std::make_unique<sim::AudioSystem>(o);
    installSucceeds();
    driver_ = std::make_unique<shell::DriverManager>(*system_, *queue_, shell_, hal(), fs::path(PELORIN_DRIVER_BUNDLE_DIR));
    defaults_ = std::make_unique<defaults::UserDefaults>(scratch_ / "defaults.json");
    completions_ = closes_ = 0;
    controller_ = std::make_unique<shell::OnboardingWindowController>(*driver_, *queue_, *defaults_);
    controller_->onComplete = [this] { ++completions_; };
    controller_->onClosedWithoutFinishing = [this] { ++closes_; };
    controller_->show();
    emit rebuilt();
  }

  QQuickItem* view() const { return controller_ && controller_->window() ? controller_->window()->rootObject() : nullptr; }
  QObject* model() const { return controller_ ? &controller_->model() : nullptr; }

  // Virtual time on the main queue.
  Q_INVOKABLE int advance(int milliseconds) { return int(queue_->advance(std::chrono::milliseconds(milliseconds))); }
  Q_INVOKABLE int runPending() { return int(queue_->runPending()); }

  // The next install copies the real bundle into the plug-in folder.
  Q_INVOKABLE void installSucceeds() {
    shell_.answer = [this] {
      placeDriver();
      return std::expected<void, std::string>{};
    };
  }
  Q_INVOKABLE void installFails(const QString& detail) {
    shell_.answer = [detail] { return std::expected<void, std::string>(std::unexpected(detail.toStdString())); };
  }
  // The driver appears or goes without the onboarding's doing.
  Q_INVOKABLE void placeDriver() {
    fs::copy(PELORIN_DRIVER_BUNDLE_DIR, hal() / shell::DriverManager::kBundleName, fs::copy_options::recursive);
    system_->restartAudioServer();
  }
  Q_INVOKABLE void removeDriver() {
    fs::remove_all(hal() / shell::DriverManager::kBundleName);
    system_->restartAudioServer();
  }

  Q_INVOKABLE bool windowOpen() const { return controller_ && controller_->window() && controller_->window()->isVisible(); }
  Q_INVOKABLE int completions() const { return completions_; }
  Q_INVOKABLE int closesWithoutFinishing() const { return closes_; }
  Q_INVOKABLE bool onboardingCompletedStored() const {
    return defaults_->boolValue(shell::keys::kOnboardingCompleted, false);
  }
  Q_INVOKABLE bool onboardingCompletedWritten() const { return defaults_->contains(shell::keys::kOnboardingCompleted); }
  Q_INVOKABLE void closeWindow() {
    if (controller_ && controller_->window()) controller_->window()->close();
  }
  Q_INVOKABLE QSize windowSize() const { return controller_ && controller_->window() ? controller_->window()->size() : QSize(); }

 signals:
  void rebuilt();

 private:
  fs::path hal() const { return scratch_ / "HAL"; }
  void teardown() {
    controller_.reset();
    driver_.reset();
    system_.reset();
    defaults_.reset();
  }

  fs::path scratch_;
  ScriptedShell shell_;
  std::unique_ptr<ManualMainQueue> queue_;
  std::unique_ptr<sim::ManualAudioClock> clock_;
  std::unique_ptr<sim::AudioSystem> system_;
  std::unique_ptr<shell::DriverManager> driver_;
  std::unique_ptr<defaults::UserDefaults> defaults_;
  std::unique_ptr<shell::OnboardingWindowController> controller_;
  int completions_ = 0;
  int closes_ = 0;
};

class OnboardingViewTestSetup : public QObject {
  Q_OBJECT

 public slots:
  void applicationAvailable() {
    ui::KitFonts::install();
    ui::Palette::instance().setAppearanceOverride(ui::Palette::Override::Light);
  }
  void qmlEngineAvailable(QQmlEngine* engine) {
    engine->addImportPath(QStringLiteral("qrc:/"));
    auto* fixture = new OnboardingFixture;
    fixture->setParent(engine);
    engine->rootContext()->setContextProperty(QStringLiteral("onboarding"), fixture);
  }
};

}  // namespace

QUICK_TEST_MAIN_WITH_SETUP(onboarding_view, OnboardingViewTestSetup)

#include "OnboardingViewTestMain.moc"
