#pragma once
// The real program's wiring: what the application delegate and the status
// item are given when Pelorin runs on the desktop (message-box alerts, the
// standard defaults, the shared settings, the driver installer, the editor).
#include <memory>

#include "AppDelegate.h"
#include "StatusBarController.h"

namespace pelorin {
class MainQueue;
}
namespace pelorin::sim {
class AudioSystem;
}

namespace pelorin::shell {

class ProgramServices {
 public:
  ProgramServices(sim::AudioSystem& system, MainQueue& mainQueue);
  ~ProgramServices();

  AppDelegate::Services delegateServices();
  StatusBarController::Services statusBarServices();

 private:
  sim::AudioSystem& system_;
  MainQueue& mainQueue_;
  std::unique_ptr<appkit::AlertPresenter> alerts_;
};

}  // namespace pelorin::shell
