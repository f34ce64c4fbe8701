// Start-up order and termination.
#include "AppDelegate.h"

#include <QPointer>

#include "AudioEngine.h"
#include "SettingsKeys.h"
#include "UserDefaults.h"

namespace pelorin::shell {

AppDelegate::AppDelegate(Services services, QObject* parent) : QObject(parent), services_(std::move(services)) {}

AppDelegate::~AppDelegate() {
  // The status item goes before the engine it shows.
  statusBarController_.reset();
}

void AppDelegate::applicationDidFinishLaunching() {
  if (services_.windowless) {
    startRunning();
    return;
  }
  promptDriverUpdate();
  if (!services_.defaults.boolValue(keys::kOnboardingCompleted, false)) {
    showOnboarding();
    return;
  }
  startRunning();
}

void AppDelegate::promptDriverUpdate() {
  if (!services_.defaults.boolValue(keys::kOnboardingCompleted, false)) return;
  if (!services_.driverNeedsUpdate || !services_.driverNeedsUpdate()) return;
  appkit::Alert alert;
  alert.style = appkit::Alert::Style::informational;
  alert.message = QStringLiteral("Actualización de driver disponible");
  alert.informativeText = QStringLiteral("Hay una nueva versión del driver de audio. ¿Deseas actualizarlo ahora?");
  alert.buttons = {QStringLiteral("Actualizar"), QStringLiteral("Más tarde")};
  // "Más tarde" does nothing: the offer comes again at the next launch.
  if (services_.alerts.runModal(alert) == 0 && services_.updateDriver) services_.updateDriver();
}

void AppDelegate::showOnboarding() {
  if (!services_.makeOnboarding) return;
  onboardingController_ = services_.makeOnboarding();
  if (!onboardingController_) return;
  QPointer<AppDelegate> weak(this);
  onboardingController_->onComplete = [weak] {
    if (weak) QMetaObject::invokeMethod(weak, &AppDelegate::finishOnboarding, Qt::QueuedConnection);
  };
  // Without a window and without a status item nothing could reach the
  // program any more: closing the onboarding ends it.
  onboardingController_->onClosedWithoutFinishing = [weak] {
    if (weak && weak->services_.terminate) weak->services_.terminate();
  };
  onboardingController_->show();
}

void AppDelegate::finishOnboarding() {
  onboardingController_.reset();
  startRunning();
}

void AppDelegate::startRunning() {
  if (audioEngine_ || !services_.makeEngine) return;  // at most once per process
  audioEngine_ = services_.makeEngine();
  if (audioEngine_ && services_.makeStatusBar && !services_.windowless)
    statusBarController_ = services_.makeStatusBar(*audioEngine_, appUpdater_);
  if (audioEngine_ && services_.onRunning) services_.onRunning();
}

void AppDelegate::showInterface() {
  if (onboardingController_) {
    onboardingController_->show();
  } else if (statusBarController_) {
    QMetaObject::invokeMethod(statusBarController_.get(), "presentMainView");
  }
}

void AppDelegate::applicationWillTerminate() {
  if (audioEngine_) audioEngine_->stop();
}

}  // namespace pelorin::shell
