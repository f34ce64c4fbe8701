/*
 * Finds the device objects of the loaded drivers, gathers an identity for each and keeps a
 * PublishedDevice for it in devices_, keyed by its system ID. Driver events add and withdraw
 * entries, while a lost server only takes the nodes away and leaves the entries for republish().
 * Drivers are questioned before the loop lock is taken, and devices_ is changed only under it.
 * Listeners of onChanged are told within the lock.
 */
#include "DevicePublisher.h"

#include "AudioSystem.h"
#include "ServerConnection.h"
#include "PipeWireLog.h"

namespace pelorin::sim::pw {
namespace {

using namespace plugin;


// Reads one fixed-size value from the driver's main element. An error, or an answer of another
// size than T, gives nothing, so a half-filled value is not used and the caller picks its own
// default.
template <typename T>
std::optional<T> driverValue(PluginHost& host, DriverId driver, ObjectID object, PropertySelector selector,
                             PropertyScope scope) {
  T value{};
  std::uint32_t size = 0;
  const PropertyAddress address{selector, scope, element::kMain};
  if (host.getPropertyData(driver, object, address, {}, sizeof value, &size, &value) != status::kNoError ||
      size != sizeof value)
    return std::nullopt;
  return value;
}

}  // namespace

DevicePublisher::DevicePublisher(ServerConnection& connection, AudioSystem& system)
    : connection_(connection), system_(system) {}

DevicePublisher::~DevicePublisher() { stop(); }

void DevicePublisher::start() {
  PluginHost* host = system_.pluginHost();
  if (!host) return;
  driversToken_ = host->addDriversListener([this](DriversEvent event) {
    // The nodes must go while the driver is still loaded, since they stand for its devices.
    if (event == DriversEvent::WillUnload) withdrawAll();
    else publishLoaded();
  });
  propertiesToken_ = host->addPropertyListener(
      [this](DriverId driver, ObjectID object, const std::vector<PropertyAddress>& addresses) {
        driverPropertiesChanged(driver, object, addresses);
      });
  // Drivers loaded before the listener was added raise no event for it, so they are picked up
  // here. A device found twice is skipped by its system ID.
  publishLoaded();
}

// The listeners go first, so that a driver event cannot publish again what is withdrawn below. A
// second call finds zero tokens and an empty map and does no harm, which lets the destructor call
// it too.
void DevicePublisher::stop() {
  if (PluginHost* host = system_.pluginHost()) {
    if (driversToken_) host->removeListener(driversToken_);
    if (propertiesToken_) host->removeListener(propertiesToken_);
  }
  driversToken_ = propertiesToken_ = 0;
  withdrawAll();
}

// Needs a plug-in host, which publishLoaded() has checked. Only the UID and the system ID are
// required; the rest falls back to a default when the driver does not answer.
std::optional<PublishedIdentity> DevicePublisher::identify(const LoadedDriver& driver,
                                                           const DriverObject& object) const {
  PluginHost& host = *system_.pluginHost();
  PublishedIdentity identity;
  identity.driver = driver.id;
  identity.ref = driver.driver;
  identity.device = object.id;
  identity.systemId = system_.pluginBridge() ? system_.pluginBridge()->systemId(driver.id, object.id) : kUnknownObject;
  const PropertyAddress nameAddress{property::kName, scope::kGlobal, element::kMain};
  const PropertyAddress uidAddress{property::kDeviceUID, scope::kGlobal, element::kMain};
  identity.name = host.getStringProperty(driver.id, object.id, nameAddress).value_or("");
  identity.uid = host.getStringProperty(driver.id, object.id, uidAddress).value_or("");
  if (identity.uid.empty() || identity.systemId == kUnknownObject) return std::nullopt;
  // The name is for display, so the UID can stand in for it.
  if (identity.name.empty()) identity.name = identity.uid;
  identity.rate = driverValue<double>(host, driver.id, object.id, property::kNominalSampleRate, scope::kGlobal)
                      .value_or(48000.0);
  identity.period =
      driverValue<std::uint32_t>(host, driver.id, object.id, property::kBufferFrameSize, scope::kGlobal).value_or(512);
  // A stream ID of 0 stands for a direction in which the driver gave no stream.
  identity.outputStream =
      driverValue<ObjectID>(host, driver.id, object.id, property::kStreams, scope::kOutput).value_or(0);
  identity.inputStream = driverValue<ObjectID>(host, driver.id, object.id, property::kStreams, scope::kInput).value_or(0);
  identity.outputLatency =
      driverValue<std::uint32_t>(host, driver.id, object.id, property::kLatency, scope::kOutput).value_or(0);
  return identity;
}

// Works in two steps: all drivers are asked first, then the loop lock is taken to add the devices.
// The loop's thread is thus not held up by driver calls.
void DevicePublisher::publishLoaded() {
  PluginHost* host = system_.pluginHost();
  if (!host) return;
  std::vector<PublishedIdentity> found;
  for (const LoadedDriver& driver : host->drivers())
    for (const DriverObject& object : driver.objects)
      if (object.classId == classid::kDevice)
        if (auto identity = identify(driver, object)) found.push_back(std::move(*identity));
  pipewire::ThreadLoop::Lock lock(connection_.loop());
  for (auto& identity : found) {
    // A device that is already kept stays as it is, with its nodes, so this may run again after
    // any driver event.
    if (devices_.contains(identity.systemId)) continue;
    auto device = std::make_shared<PublishedDevice>(connection_, *host, std::move(identity));
    std::string error;
    // Without a connection the device is kept unpublished, and a failed one is kept too;
    // republish() tries both again.
    if (connection_.isConnected() && !device->publish(error))
      pipewireLog().error("%s not published: %s", device->identity().uid.c_str(), error.c_str());
    // The identity was moved into the device above, so the key is read back from there.
    devices_[device->identity().systemId] = std::move(device);
  }
  if (onChanged) onChanged();
}

void DevicePublisher::forgetNodes() {
  // The entries stay in the map with their identities; only their nodes are dropped.
  for (auto& [id, device] : devices_) device->withdraw();
}

void DevicePublisher::republish() {
  for (auto& [id, device] : devices_) {
    std::string error;
    if (!device->publish(error)) pipewireLog().error("%s not published: %s", device->identity().uid.c_str(), error.c_str());
  }
  if (onChanged) onChanged();
}

void DevicePublisher::withdrawAll() {
  // Declared outside the locked block so that the map's references are released after the lock is.
  // The swap also leaves devices_ empty before onChanged runs, so listeners see no withdrawn
  // device.
  std::map<AudioObjectID, std::shared_ptr<PublishedDevice>> gone;
  {
    pipewire::ThreadLoop::Lock lock(connection_.loop());
    gone.swap(devices_);
    for (auto& [id, device] : gone) device->withdraw();
    if (onChanged) onChanged();
  }
}

// A new rate or latency of a driver's device reaches its nodes.
void DevicePublisher::driverPropertiesChanged(DriverId driver, ObjectID object,
                                              const std::vector<PropertyAddress>& addresses) {
  PluginHost* host = system_.pluginHost();
  if (!host) return;
  // Only a property the driver has named is read again, which leaves the other one unset and its
  // node setting untouched.
  auto said = [&](PropertySelector selector) {
    return std::any_of(addresses.begin(), addresses.end(), [&](const PropertyAddress& a) { return a.selector == selector; });
  };
  std::optional<double> rate;
  std::optional<std::uint32_t> latency;
  if (said(property::kNominalSampleRate))
    rate = driverValue<double>(*host, driver, object, property::kNominalSampleRate, scope::kGlobal);
  if (said(property::kLatency)) latency = driverValue<std::uint32_t>(*host, driver, object, property::kLatency, scope::kOutput);
  // Neither value changed or could be read, so there is no need to wait for the loop lock.
  if (!rate && !latency) return;
  pipewire::ThreadLoop::Lock lock(connection_.loop());
  for (auto& [id, device] : devices_) {
    if (device->identity().driver != driver || device->identity().device != object) continue;
    if (rate) device->setRate(*rate);
    if (latency) device->setOutputLatency(*latency);
  }
}

std::shared_ptr<PublishedDevice> DevicePublisher::deviceFor(AudioObjectID device) const {
  const auto it = devices_.find(device);
  return it == devices_.end() ? nullptr : it->second;
}

// Counts devices that are kept but not published at the moment, so a node is recognised by name
// whatever state its device is in. deviceNamed() is stricter and wants a published one.
bool DevicePublisher::isOwnNode(const std::string& nodeName) const {
  for (const auto& [id, device] : devices_)
    if (device->sinkName() == nodeName || device->sourceName() == nodeName) return true;
  return false;
}

AudioObjectID DevicePublisher::deviceNamed(const std::string& nodeName) const {
  for (const auto& [id, device] : devices_)
    if (device->isPublished() && (device->sinkName() == nodeName || device->sourceName() == nodeName)) return id;
  return kUnknownObject;
}

// The copies share ownership, so a caller's list keeps its devices alive even if they are
// withdrawn and dropped from the map meanwhile.
std::vector<std::shared_ptr<PublishedDevice>> DevicePublisher::devices() const {
  std::vector<std::shared_ptr<PublishedDevice>> all;
  for (const auto& [id, device] : devices_) all.push_back(device);
  return all;
}

}  // namespace pelorin::sim::pw
