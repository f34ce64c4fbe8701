#pragma once
// How the shortcut manager installs its two key monitors. The program uses
// the platform's; tests hand in their own to see what was installed.
// A monitor stays installed while its token lives.
#include <functional>
#include <memory>

#include "KeyDownEvent.h"

namespace pelorin::shell {

using MonitorToken = std::shared_ptr<void>;

struct KeyMonitorInstaller {
  using GlobalHandler = std::function<void(const appkit::KeyDownEvent&)>;
  // Returns true to consume the key.
  using LocalHandler = std::function<bool(const appkit::KeyDownEvent&)>;

  // Presses meant for other programs; a null token when they cannot be watched.
  std::function<MonitorToken(GlobalHandler)> addGlobalMonitor;
  // Presses meant for the program's own windows.
  std::function<MonitorToken(LocalHandler)> addLocalMonitor;

  static KeyMonitorInstaller platform();
};

}  // namespace pelorin::shell
