// Wiring of the real program.
#include "ProgramServices.h"

#include <QCoreApplication>
#include <QFile>
#include <QtQml/qqmlextensionplugin.h>

#include "AppSettings.h"
#include "AudioEngine.h"
#include "EditorWindowController.h"
#include "HTTPServer.h"
#include "SavePanel.h"
#include "LaunchAtLogin.h"
#include "MainViewHost.h"
#include "OnboardingWindowController.h"
#include "RunFolders.h"
#include "RingFolder.h"
#include "StemStudioWindowController.h"
#include "Uninstaller.h"
#include "hal/AudioSystem.h"
#include "SettingsKeys.h"
#include "UserDefaults.h"
#include "log/Logger.h"

// The editor window's views.
Q_IMPORT_QML_PLUGIN(Pelorin_EditorPlugin)

namespace pelorin::shell {

// The initialisers rely on the declaration order in the header: shell_ is declared before
// driverManager_, which is handed it here. bundledDriver() asks for the program's folder, so the
// QCoreApplication must exist before this object is created.
ProgramServices::ProgramServices(sim::AudioSystem& system, MainQueue& mainQueue)
    : system_(system),
      mainQueue_(mainQueue),
      alerts_(std::make_unique<appkit::MessageBoxAlertPresenter>()),
      driverManager_(system, mainQueue, shell_,
                     sim::PluginHost::pluginFolderIn(sim::AudioSystem::defaultSystemRoot()), bundledDriver()) {
  // Before any engine exists: the engine's control server takes these.
  HTTPServer::setSharedSettings(&controlSettings_);
  // MainViewHost keeps this pointer in a static variable and reads it at each load. It has to be
  // set before the first main view loads, or that view's sidebar has no API module, and this
  // object must outlive the views that use it.
  MainViewHost::setControlSettings(&controlSettings_);
  // The Stem Studio plays through the machine's output device.
  ui::stems::StemStudioWindowController::configure({&system, &system.clock(), nullptr, {}});
  // Stems folders of runs whose program was killed go now.
  if (const int removed = stems::removeStaleRunFolders())
    log::Logger("StemStudio").info("removed %d stems folders of ended runs", removed);
}

// Each of these calls goes to AppSettings::shared() and nothing is held here, so the constructor
// above can hand this object out without creating the settings.
bool SharedControlSettings::apiEnabled() const { return AppSettings::shared().apiEnabled(); }

QString SharedControlSettings::apiToken() const { return AppSettings::shared().apiToken(); }

void SharedControlSettings::setApiEnabled(bool enabled) { AppSettings::shared().setApiEnabled(enabled); }

void SharedControlSettings::setApiToken(const QString& token) { AppSettings::shared().setApiToken(token); }

bool SharedControlSettings::tokenKnown() const { return AppSettings::shared().tokenKnown(); }

void SharedControlSettings::whenTokenKnown(QObject* context, std::function<void()> then) const {
  AppSettings& settings = AppSettings::shared();
  // With the token known, `then` runs before this function returns, so the caller must be ready
  // for it by then. Otherwise it runs once, at the first tokenKnownChanged, and not at all if
  // `context` is destroyed earlier.
  if (settings.tokenKnown()) {
    then();
    return;
  }
  QObject::connect(&settings, &AppSettings::tokenKnownChanged, context, std::move(then), Qt::SingleShotConnection);
}

std::optional<std::filesystem::path> ProgramServices::bundledDriver() {
  const std::filesystem::path bundle =
      std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()) / "Resources" /
      DriverManager::kBundleName;
  std::error_code ec;
  // The error_code overload reports a failed lookup as false instead of throwing, so a bundle that
  // is missing or cannot be examined, or a plain file of that name, gives nullopt.
  if (!std::filesystem::is_directory(bundle, ec)) return std::nullopt;
  return bundle;
}

DriverVersionChecker& ProgramServices::versionChecker() {
  // The checker refers to driverManager_; it is declared after it in the class and is therefore
  // destroyed before it.
  if (!versionChecker_) versionChecker_ = std::make_unique<DriverVersionChecker>(driverManager_);
  return *versionChecker_;
}

void ProgramServices::uninstall() {
  // The uninstaller is a local that lives only for this call, and it works on the same driver
  // manager, settings and alerts as the rest of the program.
  Uninstaller uninstaller({
      .driver = driverManager_,
      .settings = AppSettings::shared(),
      .launchAtLogin = LaunchAtLogin::shared(),
      .alerts = *alerts_,
      .outputRingFile = ring::ringFilePath(ring::kOutputRingName),
      .moveToTrash = [] { return QFile::moveToTrash(QCoreApplication::applicationFilePath()); },
      .terminate = [] { QCoreApplication::quit(); },
  });
  uninstaller.confirmUninstall();
}

ProgramServices::~ProgramServices() = default;

// Most of these callbacks capture this object and use its members when they run, so it must
// outlive whoever holds the returned services. Nothing is built here: the onboarding, the engine
// and the status bar are made when their callback is called, and the caller owns the result.
AppDelegate::Services ProgramServices::delegateServices() {
  return {
      .defaults = defaults::UserDefaults::standard(),
      .alerts = *alerts_,
      .driverNeedsUpdate = [this] { return versionChecker().needsUpdate(); },
      // Failures are silent here: the offer comes again at the next launch.
      .updateDriver = [this] { versionChecker().updateDriver([](DriverInstallResult) {}); },
      .makeOnboarding = [this]() -> std::unique_ptr<Onboarding> {
        return std::make_unique<OnboardingWindowController>(driverManager_, mainQueue_,
                                                            defaults::UserDefaults::standard());
      },
      .makeEngine =
          [this] {
            auto engine = std::make_unique<audio::AudioEngine>(system_, mainQueue_);
            // The recorders ask for their file through the desktop's save dialog.
            engine->recorder().runSavePanel = [](const recording::SavePanelOptions& options) {
              return recording::runSavePanel(options);
            };
            // The screen recorder passes only a proposed name, so the full options are put
            // together here, with MP4 as the single name filter; the audio recorder above brings
            // its own options.
            engine->screenRecorder().runSavePanel = [](const QString& proposedName) {
              recording::SavePanelOptions options;
              options.proposedFileName = proposedName;
              options.nameFilters = {QStringLiteral("MPEG-4 (*.mp4)")};
              return recording::runSavePanel(options);
            };
            return engine;
          },
      .makeStatusBar = [this](audio::AudioEngine& engine, AppUpdater& updater) -> std::unique_ptr<QObject> {
        return std::make_unique<StatusBarController>(engine, updater, statusBarServices(engine));
      },
      .terminate = [] { QCoreApplication::quit(); },
      // The control server listens once the keychain has told the token.
      .onRunning = [] { AppSettings::shared().loadToken(); },
  };
}

// The two history callbacks hold `engine` by reference, so the engine has to outlive the status
// bar controller that receives these services.
StatusBarController::Services ProgramServices::statusBarServices(audio::AudioEngine& engine) {
  return {
      .settings = AppSettings::shared(),
      .alerts = *alerts_,
      .installDriver =
          [this](std::function<void(StatusBarController::InstallResult)> done) {
            // `done` moves into the inner callback because the installation may report after this
            // lambda has returned. An empty InstallResult stands for success; a failure is reduced
            // to its description, so the status item needs no knowledge of the driver's error
            // type.
            driverManager_.installDriver([done = std::move(done)](DriverInstallResult result) {
              if (result) {
                done({});
              } else {
                done(std::unexpected(result.error().errorDescription()));
              }
            });
          },
      .uninstall = [this] { uninstall(); },
      .terminate = [] { QCoreApplication::quit(); },
      .makeEditor = [this](const QUrl& video, std::function<void()> onWindowClose) -> std::unique_ptr<EditorWindowHandle> {
        // The close callback is moved on to the editor window, which belongs to the caller through
        // the returned pointer.
        return std::make_unique<editor::EditorWindowController>(video, mainQueue_, std::move(onWindowClose),
                                                                editor::EditorDialogs::standard(), &system_);
      },
      .addAudioToHistory = [&engine](const QUrl& file, double seconds) {
        engine.recordingHistory().addAudio(file, seconds);
      },
      .addVideoToHistory = [&engine](const QUrl& file, double seconds) {
        engine.recordingHistory().addVideo(file, seconds);
      },
  };
}

}  // namespace pelorin::shell
