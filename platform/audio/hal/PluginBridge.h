#pragma once
// Publishes the objects of the loaded drivers in the audio system's object
// table under system-wide ids, and passes the drivers' property-change news
// on to the table's listeners, together with the news of the properties the
// platform derives for clients (a device's virtual main volume changes with
// its main volume control). A restart of the plug-in host (the audio
// server) removes every driver object and maps the reloaded ones under new
// ids, as the platform does.
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

#include "AudioObjectTable.h"
#include "PluginHost.h"

namespace pelorin::sim {

class PluginBridge {
 public:
  // `onDriversChanged` runs after the drivers' objects were mapped (Loaded)
  // or removed (WillUnload, before the drivers go away), on the host's
  // control thread.
  PluginBridge(AudioObjectTable& table, PluginHost& host, std::function<void(DriversEvent)> onDriversChanged);
  ~PluginBridge();
  PluginBridge(const PluginBridge&) = delete;
  PluginBridge& operator=(const PluginBridge&) = delete;

  // Maps every loaded driver that is not mapped yet.
  void mapDrivers();
  void unmapAll();

  AudioObjectID systemId(DriverId driver, plugin::ObjectID local) const;
  std::optional<std::pair<DriverId, plugin::ObjectID>> driverObject(AudioObjectID id) const;

 private:
  void forward(DriverId driver, plugin::ObjectID local, const std::vector<plugin::PropertyAddress>& addresses);
  void noteMainVolumeControls(const LoadedDriver& driver);
  // The device and scope whose virtual main volume the news changes, if any.
  std::optional<std::pair<AudioObjectID, FourCC>> mainVolumeNews(
      DriverId driver, plugin::ObjectID local, const std::vector<plugin::PropertyAddress>& addresses) const;

  AudioObjectTable& table_;
  PluginHost& host_;
  std::function<void(DriversEvent)> onDriversChanged_;
  mutable std::mutex mutex_;
  std::map<std::pair<DriverId, plugin::ObjectID>, AudioObjectID> toSystem_;
  std::map<AudioObjectID, std::pair<DriverId, plugin::ObjectID>> toDriver_;
  // Main volume controls: (driver, control) -> (device, scope).
  std::map<std::pair<DriverId, plugin::ObjectID>, std::pair<plugin::ObjectID, FourCC>> mainVolumeControls_;
  ListenerToken propertyToken_ = 0;
  ListenerToken driversToken_ = 0;
};

}  // namespace pelorin::sim
