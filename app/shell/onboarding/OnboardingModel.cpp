// Onboarding steps, the driver install and the device polling.
#include "OnboardingModel.h"

#include <algorithm>
#include <chrono>

#include "DriverManager.h"
#include "SoundSettings.h"

namespace pelorin::shell {

OnboardingModel::OnboardingModel(DriverManager& driver, MainQueue& mainQueue, QObject* parent)
    : QObject(parent), driver_(driver), mainQueue_(mainQueue) {}

OnboardingModel::~OnboardingModel() { stopPolling(); }

void OnboardingModel::setCurrentStep(int step) {
  // Clamping lets next() and back() ask blindly: from step 3 the request for 4 becomes 3, and the
  // check below then returns without a signal.
  step = std::clamp(step, 0, totalSteps() - 1);
  if (step == currentStep_) return;
  const bool wasDeviceStep = currentStep_ == kDeviceStep;
  currentStep_ = step;
  emit currentStepChanged();
  if (wasDeviceStep) stopPolling();
  if (step == kDeviceStep) startPolling();
}

void OnboardingModel::installDriver() {
  // Only a running install blocks another; after "success" or "error" a new call starts again.
  if (installState_ == QStringLiteral("installing")) return;
  setInstallState(QStringLiteral("installing"));
  std::weak_ptr<bool> alive = alive_;
  driver_.installDriver([this, alive](DriverInstallResult result) {
    // Delivered on the main queue (a failure arrives inside the call).
    mainQueue_.post([this, alive, result] {
      // The weak pointer expires with the model, so a result still queued at that moment is
      // dropped before a member is touched.
      if (!alive.lock()) return;
      if (result) {
        setInstallState(QStringLiteral("success"));
      } else {
        setInstallState(QStringLiteral("error"), result.error().errorDescription());
      }
    });
  });
}

void OnboardingModel::openSoundSettings() {
  const bool opened =
      openSoundSettingsProgram ? openSoundSettingsProgram() : SoundSettings::open().has_value();
  const QString error = opened ? QString() : QString::fromUtf8(kNoSoundSettings);
  // A success clears an earlier message, while a repeated failure leaves the same text and sends
  // no signal.
  if (error == soundSettingsError_) return;
  soundSettingsError_ = error;
  emit soundSettingsErrorChanged();
}

void OnboardingModel::finish() {
  stopPolling();
  if (onFinish) onFinish();
}

void OnboardingModel::setInstallState(const QString& state, const QString& error) {
  // Both values are stored before the one signal that announces them. The default empty error
  // wipes the message of a failed attempt when a retry begins.
  installState_ = state;
  installError_ = error;
  emit installStateChanged();
}

void OnboardingModel::startPolling() {
  // Cancels a timer still running, whose id would otherwise be overwritten and could no longer be
  // cancelled.
  stopPolling();
  checkDevice();
  std::weak_ptr<bool> alive = alive_;
  pollTimer_ = mainQueue_.repeatEvery(std::chrono::seconds(2), [this, alive] {
    if (alive.lock()) checkDevice();
  });
  emit isPollingChanged();
}

void OnboardingModel::stopPolling() {
  // An id of 0 means no timer, so stopping twice, as finish() followed by the destructor does, has
  // no further effect.
  if (!pollTimer_) return;
  mainQueue_.cancel(pollTimer_);
  pollTimer_ = 0;
  emit isPollingChanged();
}

void OnboardingModel::checkDevice() {
  std::weak_ptr<bool> alive = alive_;
  // The lookup is queued, so one posted just before the step is left can still update the result
  // afterwards.
  mainQueue_.post([this, alive] {
    if (!alive.lock()) return;
    const bool detected = driver_.findVirtualDevice().has_value();
    if (detected == isDeviceDetected_) return;
    isDeviceDetected_ = detected;
    emit isDeviceDetectedChanged();
  });
}

}  // namespace pelorin::shell
