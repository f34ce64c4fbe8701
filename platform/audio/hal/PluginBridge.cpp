/*
 * Mirrors the objects of loaded drivers in the system's object table and translates between a
 * driver's local ids and the table's ids. A load event adds an adapter per object and records the
 * pair in two maps, one for each direction; the other event empties them; property news from a
 * driver is translated and repeated to the table's listeners. mutex_ guards the maps and is
 * released before calls to the table or the host, so a call back into systemId() does not meet a
 * held lock.
 */
#include "PluginBridge.h"

#include "PluginObject.h"
#include "VirtualMainVolume.h"

namespace pelorin::sim {

namespace {

FourCC tableClass(const DriverObject& object) {
  // Controls are listed under their own class; devices, streams and
  // plug-ins under the classes clients look for.
  return object.classId != 0 ? object.classId : object.baseClass;
}

}  // namespace

PluginBridge::PluginBridge(AudioObjectTable& table, PluginHost& host,
                           std::function<void(DriversEvent)> onDriversChanged)
    : table_(table), host_(host), onDriversChanged_(std::move(onDriversChanged)) {
  propertyToken_ = host_.addPropertyListener(
      [this](DriverId driver, plugin::ObjectID local, const std::vector<plugin::PropertyAddress>& addresses) {
        forward(driver, local, addresses);
      });
  driversToken_ = host_.addDriversListener([this](DriversEvent event) {
    if (event == DriversEvent::Loaded) {
      // The maps are brought up to date before the callback runs, so whoever it tells can already
      // look up the new objects; the other branch keeps the same order.
      mapDrivers();
      onDriversChanged_(event);
    } else {
      unmapAll();
      onDriversChanged_(event);
    }
  });
}

PluginBridge::~PluginBridge() {
  // Listeners go first, since a load event arriving after unmapAll() would fill the maps again.
  host_.removeListener(propertyToken_);
  host_.removeListener(driversToken_);
  unmapAll();
}

void PluginBridge::mapDrivers() {
  for (const LoadedDriver& driver : host_.drivers()) {
    {
      std::lock_guard lock(mutex_);
      // A load event walks all the host's drivers, including those mapped earlier. The plug-in
      // object's entry marks a driver as done; without this test its objects would be added twice.
      if (toSystem_.contains({driver.id, plugin::kPlugInObject})) continue;
    }
    for (const DriverObject& object : driver.objects) {
      // The lookup happens when the adapter asks, not now, so an object may refer to one that is
      // mapped later in this loop. Until then the answer is kUnknownObject.
      auto translate = [this, id = driver.id](plugin::ObjectID local) { return systemId(id, local); };
      auto adapter = std::make_shared<PluginObject>(host_, driver.id, object.id, object.classId, translate);
      const AudioObjectID id = table_.add(std::move(adapter), tableClass(object));
      std::lock_guard lock(mutex_);
      toSystem_[{driver.id, object.id}] = id;
      toDriver_[id] = {driver.id, object.id};
    }
    noteMainVolumeControls(driver);
  }
}

void PluginBridge::noteMainVolumeControls(const LoadedDriver& driver) {
  for (const DriverObject& object : driver.objects) {
    if (object.classId != objectclass::kDevice) continue;
    for (FourCC scope : {scope::kOutput, scope::kInput}) {
      const auto control = VirtualMainVolume::mainControl(host_, driver.id, object.id, scope);
      if (!control) continue;
      std::lock_guard lock(mutex_);
      // Keyed by the control, because forward() starts from the control that changed and needs its
      // device and scope.
      mainVolumeControls_[{driver.id, *control}] = {object.id, scope};
    }
  }
}

void PluginBridge::unmapAll() {
  std::map<AudioObjectID, std::pair<DriverId, plugin::ObjectID>> mapped;
  {
    std::lock_guard lock(mutex_);
    // After the swap, lookups already answer unknown while the objects are still being taken out
    // of the table.
    mapped.swap(toDriver_);
    toSystem_.clear();
    mainVolumeControls_.clear();
  }
  for (const auto& [id, local] : mapped) table_.remove(id);
}

AudioObjectID PluginBridge::systemId(DriverId driver, plugin::ObjectID local) const {
  std::lock_guard lock(mutex_);
  const auto it = toSystem_.find({driver, local});
  return it == toSystem_.end() ? kUnknownObject : it->second;
}

std::optional<std::pair<DriverId, plugin::ObjectID>> PluginBridge::driverObject(AudioObjectID id) const {
  std::lock_guard lock(mutex_);
  const auto it = toDriver_.find(id);
  if (it == toDriver_.end()) return std::nullopt;
  return it->second;
}

void PluginBridge::forward(DriverId driver, plugin::ObjectID local,
                           const std::vector<plugin::PropertyAddress>& addresses) {
  const AudioObjectID id = systemId(driver, local);
  // News about an object that is not mapped, or no longer mapped, is dropped.
  if (id == kUnknownObject) return;
  table_.notify(id, addresses);
  // The main volume is derived from a control, so a change there is also news for the device. If
  // control 5 is the output main control of device 2, its level change notifies device 2 as well,
  // at output scope.
  const auto derived = mainVolumeNews(driver, local, addresses);
  if (derived && derived->first != kUnknownObject)
    table_.notify(derived->first, {{selector::kVirtualMainVolume, derived->second, kMainElement}});
}

std::optional<std::pair<AudioObjectID, FourCC>> PluginBridge::mainVolumeNews(
    DriverId driver, plugin::ObjectID local, const std::vector<plugin::PropertyAddress>& addresses) const {
  std::pair<plugin::ObjectID, FourCC> deviceAndScope;
  {
    std::lock_guard lock(mutex_);
    const auto it = mainVolumeControls_.find({driver, local});
    if (it == mainVolumeControls_.end()) return std::nullopt;
    deviceAndScope = it->second;
  }
  // One match is enough: a change reporting both the scalar and the decibel level yields a single
  // extra notification.
  for (const auto& a : addresses)
    if (a.selector == selector::kLevelScalarValue || a.selector == selector::kLevelDecibelValue)
      return std::pair{systemId(driver, deviceAndScope.first), deviceAndScope.second};
  return std::nullopt;
}

}  // namespace pelorin::sim
