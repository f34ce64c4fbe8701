// The calls a driver makes into the simulated server: property-change news
// (queued for the notification thread, since the caller may be an I/O
// thread), the host clock (the server's AudioClock, 1 tick = 1 ns) and log
// lines (real-time safe on an I/O thread).
#include "DeviceIOLoop.h"
#include "PluginHostState.h"

namespace pelorin::sim {
namespace {

using namespace plugin;

const HostBridge& bridgeOf(HostRef host) { return *reinterpret_cast<const HostBridge*>(host); }

OSStatus propertiesChanged(HostRef host, ObjectID object, std::uint32_t count, const PropertyAddress* addresses) {
  if (!host || (count > 0 && !addresses)) return status::kParamError;
  const HostBridge& bridge = bridgeOf(host);
  bridge.impl->notifications.push(bridge.id, object, std::span(addresses, count), DeviceIOLoop::onIOThread());
  return status::kNoError;
}

std::uint64_t getHostTime(HostRef host) { return bridgeOf(host).impl->clock.now(); }

void getHostTimebase(HostRef, std::uint32_t* numerator, std::uint32_t* denominator) {
  if (numerator) *numerator = 1;
  if (denominator) *denominator = 1;
}

void writeLog(HostRef host, LogLevel level, const char* message) {
  if (!host || !message) return;
  PluginHostState& impl = *bridgeOf(host).impl;
  if (DeviceIOLoop::onIOThread()) {
    if (level == LogLevel::Error) impl.driverLog.realtimeError("%s", message);
    else impl.driverLog.realtimeInfo("%s", message);
    impl.notifications.wake();  // its thread writes real-time records out
    return;
  }
  if (level == LogLevel::Error) impl.driverLog.error("%s", message);
  else impl.driverLog.info("%s", message);
}

}  // namespace

std::unique_ptr<HostBridge> makeHostBridge(PluginHostState& impl, DriverId id) {
  auto bridge = std::make_unique<HostBridge>();
  bridge->table = HostInterface{propertiesChanged, getHostTime, getHostTimebase, writeLog};
  bridge->impl = &impl;
  bridge->id = id;
  return bridge;
}

}  // namespace pelorin::sim
