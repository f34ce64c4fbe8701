#pragma once
// The program's entry and the owner of its long-lived objects. At launch it
// offers a driver update when onboarding was completed earlier and the
// installed driver is older than the shipped one, then either shows the
// onboarding or creates the audio engine and the status item. Without a
// display it runs the audio engine alone: no prompt, no onboarding, no
// status item. At the end it stops the engine (a stopped engine may be
// stopped again).
#include <QObject>
#include <functional>
#include <memory>

#include "Alert.h"
#include "AppUpdater.h"
#include "Onboarding.h"

namespace pelorin::defaults {
class UserDefaults;
}
namespace pelorin::audio {
class AudioEngine;
}

namespace pelorin::shell {

class AppDelegate : public QObject {
  Q_OBJECT

 public:
  struct Services {
    defaults::UserDefaults& defaults;
    appkit::AlertPresenter& alerts;
    // Whether the installed driver is older than the shipped one (the
    // version check runs when first asked).
    std::function<bool()> driverNeedsUpdate;
    // Installs the shipped driver; returns when the install command did.
    std::function<void()> updateDriver;
    std::function<std::unique_ptr<Onboarding>()> makeOnboarding;
    std::function<std::unique_ptr<audio::AudioEngine>()> makeEngine;
    std::function<std::unique_ptr<QObject>(audio::AudioEngine&, AppUpdater&)> makeStatusBar;
    // Ends the program (used when onboarding is closed without finishing).
    std::function<void()> terminate;
    // Once the engine and the status item exist (the engine alone without a
    // display): what may wait on the desktop (the keychain) starts only then.
    std::function<void()> onRunning;
    // No display: nothing can be shown or asked, the sound is shaped all the same.
    bool windowless = false;
  };

  explicit AppDelegate(Services services, QObject* parent = nullptr);
  ~AppDelegate() override;

  void applicationDidFinishLaunching();
  void promptDriverUpdate();
  void showOnboarding();
  void finishOnboarding();
  void applicationWillTerminate();
  // Another start of the program: shows the onboarding, or the status item's
  // popover or floating window.
  void showInterface();

  AppUpdater& appUpdater() { return appUpdater_; }
  audio::AudioEngine* audioEngine() const { return audioEngine_.get(); }
  QObject* statusBarController() const { return statusBarController_.get(); }
  Onboarding* onboardingController() const { return onboardingController_.get(); }

 private:
  void startRunning();

  Services services_;
  AppUpdater appUpdater_;
  std::unique_ptr<Onboarding> onboardingController_;
  std::unique_ptr<audio::AudioEngine> audioEngine_;
  std::unique_ptr<QObject> statusBarController_;
};

}  // namespace pelorin::shell
