#pragma once
// The state of the first-run onboarding: four steps (welcome, driver
// install, device selection, summary), the install's state, and whether the
// virtual device is seen. While the device step is shown the device is
// looked for at once and then every 2 s; leaving the step stops that. The
// device step's settings button opens the desktop's sound settings, or says
// that no program for them was found.
#include <QObject>
#include <QString>
#include <functional>

#include "queue/MainQueue.h"

namespace pelorin::shell {

class DriverManager;

class OnboardingModel : public QObject {
  Q_OBJECT
  Q_PROPERTY(int currentStep READ currentStep WRITE setCurrentStep NOTIFY currentStepChanged)
  Q_PROPERTY(int totalSteps READ totalSteps CONSTANT)
  Q_PROPERTY(QString installState READ installState NOTIFY installStateChanged)
  Q_PROPERTY(QString installError READ installError NOTIFY installStateChanged)
  Q_PROPERTY(bool isDeviceDetected READ isDeviceDetected NOTIFY isDeviceDetectedChanged)
  Q_PROPERTY(bool isPolling READ isPolling NOTIFY isPollingChanged)
  Q_PROPERTY(QString soundSettingsError READ soundSettingsError NOTIFY soundSettingsErrorChanged)

 public:
  static constexpr int kDeviceStep = 2;
  static constexpr const char* kNoSoundSettings = "No se encontró ningún programa de ajustes de sonido.";

  OnboardingModel(DriverManager& driver, MainQueue& mainQueue, QObject* parent = nullptr);
  ~OnboardingModel() override;

  int currentStep() const { return currentStep_; }
  void setCurrentStep(int step);
  int totalSteps() const { return 4; }
  // "idle", "installing", "success" or "error" (with installError).
  QString installState() const { return installState_; }
  QString installError() const { return installError_; }
  bool isDeviceDetected() const { return isDeviceDetected_; }
  bool isPolling() const { return pollTimer_ != 0; }
  // Empty, or why the sound settings did not open.
  QString soundSettingsError() const { return soundSettingsError_; }

  Q_INVOKABLE void next() { setCurrentStep(currentStep_ + 1); }
  Q_INVOKABLE void back() { setCurrentStep(currentStep_ - 1); }
  Q_INVOKABLE void installDriver();
  Q_INVOKABLE void openSoundSettings();
  Q_INVOKABLE void finish();

  std::function<void()> onFinish;
  // Opens the desktop's sound settings; false when there is no program for
  // them. Unset: SoundSettings::open().
  std::function<bool()> openSoundSettingsProgram;

 signals:
  void currentStepChanged();
  void installStateChanged();
  void isDeviceDetectedChanged();
  void isPollingChanged();
  void soundSettingsErrorChanged();

 private:
  void setInstallState(const QString& state, const QString& error = {});
  void startPolling();
  void stopPolling();
  void checkDevice();

  DriverManager& driver_;
  MainQueue& mainQueue_;
  int currentStep_ = 0;
  QString installState_ = QStringLiteral("idle");
  QString installError_;
  bool isDeviceDetected_ = false;
  QString soundSettingsError_;
  MainQueue::TimerId pollTimer_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace pelorin::shell
