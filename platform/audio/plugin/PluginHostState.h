#pragma once
// The plug-in host's private state, shared by PluginHost.cpp (loading,
// properties, listeners) and PluginHostIO.cpp (clients and device I/O).
#include <atomic>
#include <map>
#include <mutex>
#include <shared_mutex>

#include "DeviceIOLoop.h"
#include "NotificationQueue.h"
#include "PluginHost.h"
#include "log/Logger.h"

namespace pelorin::sim {

// The host interface one driver is initialised with; the driver's HostRef
// points at `table`, the first member.
struct HostBridge {
  plugin::HostInterface table;
  PluginHostState* impl;
  DriverId id;
};

struct LoadedRecord {
  LoadedDriver info;
  std::filesystem::path executablePath;
  void* library = nullptr;
  std::unique_ptr<HostBridge> bridge;
};

struct ListenerEntry {
  ListenerToken token = 0;
  PluginHost::PropertiesChanged properties;
  std::function<void(DriversEvent)> drivers;
  std::atomic<bool> removed{false};
};

struct ClientRecord {
  DriverId driver = 0;
  plugin::ObjectID device = 0;
  std::shared_ptr<IOClient> client;  // none for a client outside this process
  std::int32_t processId = 0;
  std::string name;
};

class PluginHostState {
 public:
  explicit PluginHostState(PluginHost::Options options);

  // Loading (PluginHost.cpp)
  std::expected<std::unique_ptr<LoadedRecord>, std::string> loadBundle(const std::filesystem::path& bundlePath);
  void unloadRecord(LoadedRecord& record);
  std::vector<DriverObject> discoverObjects(plugin::DriverRef driver) const;
  ListenerToken addListener(std::shared_ptr<ListenerEntry> entry);
  void announce(DriversEvent event);
  void deliver(const PropertyNotice& notice);
  // The loaded driver with this id, under a shared lock of driversMutex.
  const LoadedRecord* find(DriverId id) const;

  // Clients (PluginHostIO.cpp); under controlMutex.
  void publishClients(DriverId driver, plugin::ObjectID device);
  void detachAllLocked();
  plugin::OSStatus detachLocked(IOClientId id);
  std::expected<IOClientId, plugin::OSStatus> attachLocked(DriverId id, plugin::ObjectID device, ClientRecord record);

  PluginHost::Options options;
  AudioClock& clock;
  log::Logger hostLog{"PluginHost"};
  log::Logger driverLog{"PelorinDriver"};

  mutable std::shared_mutex driversMutex;
  std::vector<std::unique_ptr<LoadedRecord>> drivers;
  DriverId nextDriverId = 1;

  std::mutex listenersMutex;
  std::vector<std::shared_ptr<ListenerEntry>> listeners;
  ListenerToken nextToken = 1;
  std::mutex deliveryMutex;  // held while property listeners run

  std::mutex controlMutex;
  std::map<IOClientId, ClientRecord> clients;
  std::map<std::pair<DriverId, plugin::ObjectID>, std::unique_ptr<DeviceIOLoop>> loops;
  IOClientId nextClientId = 1;

  // Last: its thread delivers into the members above.
  NotificationQueue notifications;
};

// The host interface table for a driver (HostBridge.cpp).
std::unique_ptr<HostBridge> makeHostBridge(PluginHostState& impl, DriverId id);

}  // namespace pelorin::sim
