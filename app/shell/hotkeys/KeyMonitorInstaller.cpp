/*
 * Fills the two installer slots with the platform's key monitors, each returned as an untyped
 * token that keeps its monitor installed.
 */
#include "KeyMonitorInstaller.h"

#include "GlobalKeyMonitor.h"
#include "LocalKeyMonitor.h"

namespace pelorin::shell {

KeyMonitorInstaller KeyMonitorInstaller::platform() {
  return {
      [](GlobalHandler handler) -> MonitorToken { return appkit::GlobalKeyMonitor::install(std::move(handler)); },
      [](LocalHandler handler) -> MonitorToken {
        return std::make_shared<appkit::LocalKeyMonitor>(std::move(handler));
      },
  };
}

}  // namespace pelorin::shell
