// Wiring of the real program.
#include "ProgramServices.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>
#include <QCloseEvent>

#include "AppSettings.h"
#include "AudioEngine.h"
#include "SettingsKeys.h"
#include "UserDefaults.h"
#include "log/Logger.h"

namespace pelorin::shell {

namespace {

const log::Logger& logger() {
  static const log::Logger instance("AppDelegate");
  return instance;
}

// The editor window joins the program later; until then opening a
// recording is only logged.
class LoggedEditor final : public EditorWindowHandle {
 public:
  explicit LoggedEditor(QUrl video) : video_(std::move(video)) {}
  void show() override { logger().info("Video editor not available: %s", qPrintable(video_.toLocalFile())); }

 private:
  QUrl video_;
};

}  // namespace

ProgramServices::ProgramServices(sim::AudioSystem& system, MainQueue& mainQueue)
    : system_(system), mainQueue_(mainQueue), alerts_(std::make_unique<appkit::MessageBoxAlertPresenter>()) {}

ProgramServices::~ProgramServices() = default;

AppDelegate::Services ProgramServices::delegateServices() {
  return {
      .defaults = defaults::UserDefaults::standard(),
      .alerts = *alerts_,
      .driverNeedsUpdate = [] { return false; },
      .updateDriver = [] {},
      .makeOnboarding = [] { return std::unique_ptr<Onboarding>(); },
      .makeEngine = [this] { return std::make_unique<audio::AudioEngine>(system_, mainQueue_); },
      .makeStatusBar = [this](audio::AudioEngine& engine, AppUpdater& updater) -> std::unique_ptr<QObject> {
        return std::make_unique<StatusBarController>(engine, updater, statusBarServices());
      },
      .terminate = [] { QCoreApplication::quit(); },
  };
}

StatusBarController::Services ProgramServices::statusBarServices() {
  return {
      .settings = AppSettings::shared(),
      .alerts = *alerts_,
      .installDriver = {},
      .uninstall = {},
      .terminate = [] { QCoreApplication::quit(); },
      .makeEditor = [](const QUrl& video, std::function<void()>) -> std::unique_ptr<EditorWindowHandle> {
        return std::make_unique<LoggedEditor>(video);
      },
      .addAudioToHistory = [](const QUrl& file, double seconds) {
        logger().info("Recording finished: %s (%.1f s)", qPrintable(file.toLocalFile()), seconds);
      },
      .addVideoToHistory = [](const QUrl& file, double seconds) {
        logger().info("Screen recording finished: %s (%.1f s)", qPrintable(file.toLocalFile()), seconds);
      },
  };
}

}  // namespace pelorin::shell
