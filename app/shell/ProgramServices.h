#pragma once
// The real program's wiring: what the application delegate and the status
// item are given when Pelorin runs on the desktop (message-box alerts, the
// standard defaults, the shared settings, the driver installer, the editor).
#include <memory>

#include "AppDelegate.h"
#include "ControlSettings.h"
#include "DriverManager.h"
#include "DriverVersionChecker.h"
#include "PrivilegedShell.h"
#include "StatusBarController.h"

namespace pelorin {
class MainQueue;
}
namespace pelorin::sim {
class AudioSystem;
}

namespace pelorin::shell {

// The control server's view of the program's settings; the shared settings
// (and so the token) are created when the server first asks.
class SharedControlSettings final : public ControlSettings {
 public:
  bool apiEnabled() const override;
  QString apiToken() const override;
  void setApiEnabled(bool enabled) override;
  void setApiToken(const QString& token) override;
  bool tokenKnown() const override;
  void whenTokenKnown(QObject* context, std::function<void()> then) const override;
};

class ProgramServices {
 public:
  ProgramServices(sim::AudioSystem& system, MainQueue& mainQueue);
  ~ProgramServices();

  AppDelegate::Services delegateServices();
  StatusBarController::Services statusBarServices(audio::AudioEngine& engine);

  // The shipped driver bundle: "Resources/PelorinDriver.driver" beside the
  // program (the build puts it there); none when missing.
  static std::optional<std::filesystem::path> bundledDriver();

 private:
  // Created on first use: creating it runs the version check.
  DriverVersionChecker& versionChecker();
  void uninstall();

  sim::AudioSystem& system_;
  MainQueue& mainQueue_;
  std::unique_ptr<appkit::AlertPresenter> alerts_;
  SharedControlSettings controlSettings_;
  privileged::SystemPrivilegedShell shell_;
  DriverManager driverManager_;
  std::unique_ptr<DriverVersionChecker> versionChecker_;
};

}  // namespace pelorin::shell
