// Clients of plug-in devices and the devices' paced I/O.
#include <unistd.h>

#include <algorithm>

#include "CFCore.h"
#include "PluginHostState.h"

namespace pelorin::sim {

using namespace plugin;

namespace {

// The driver's view of a client; the name reference lives as long as the call.
struct ClientIdentity {
  // An empty name becomes a null reference. In-process clients report this process's id, external
  // ones the id given when they were attached.
  ClientIdentity(IOClientId id, const ClientRecord& record)
      : name(record.name.empty() ? nullptr : cf::stringCreate(record.name)),
        info{id, record.client ? static_cast<std::int32_t>(getpid()) : record.processId, true, name} {}
  ~ClientIdentity() {
    if (name) cf::release(name);
  }
  // A copy would release the same name reference a second time.
  ClientIdentity(const ClientIdentity&) = delete;
  ClientIdentity& operator=(const ClientIdentity&) = delete;

  // Must stay declared before info: members are initialised in declaration order, and info takes
  // its bundleID from this reference.
  cf::StringRef name;
  ClientInfo info;
};

}  // namespace

// Hands the device's I/O its current in-process clients, starting or
// stopping it.
void PluginHostState::publishClients(DriverId driver, ObjectID device) {
  std::vector<std::shared_ptr<IOClient>> list;
  // External clients are left out because they have no IOClient to call, so on their own they
  // never keep a loop running.
  for (const auto& [id, record] : clients)
    if (record.driver == driver && record.device == device && record.client) list.push_back(record.client);
  auto it = loops.find({driver, device});
  if (it == loops.end()) return;
  DeviceIOLoop& loop = *it->second;
  // The last in-process client has gone. The loop stops before its list is emptied, and erasing it
  // makes the next attach build a new one.
  if (list.empty()) {
    loop.stop();
    loop.setClients(list);
    loops.erase(it);
    return;
  }
  // Clients are set before the start so the first cycle already has them. A loop that is already
  // running also gets here, when a second client joins or one of several leaves.
  loop.setClients(list);
  loop.start();
}

// Undoes attachLocked in reverse: the loop lets go of the client first, then the driver gets
// StopIO and RemoveDeviceClient. The caller holds controlMutex.
OSStatus PluginHostState::detachLocked(IOClientId id) {
  auto it = clients.find(id);
  if (it == clients.end()) return status::kBadObject;
  // Copied because the erase below destroys the map's record, which the driver calls still need.
  const ClientRecord record = it->second;
  clients.erase(it);
  if (record.client) publishClients(record.driver, record.device);
  std::shared_lock lock(driversMutex);
  if (const LoadedRecord* loaded = find(record.driver)) {
    const DriverRef driver = loaded->info.driver;
    const ClientIdentity identity(id, record);
    (*driver)->StopIO(driver, record.device, id);
    (*driver)->RemoveDeviceClient(driver, record.device, &identity.info);
  }
  return status::kNoError;
}

// Each pass erases the first entry, so the loop ends, and begin() is read afresh because the old
// iterator is no longer valid.
void PluginHostState::detachAllLocked() {
  while (!clients.empty()) detachLocked(clients.begin()->first);
}

std::expected<IOClientId, OSStatus> PluginHostState::attachLocked(DriverId id, ObjectID device, ClientRecord record) {
  DriverRef driver = nullptr;
  {
    std::shared_lock lock(driversMutex);
    const LoadedRecord* loaded = find(id);
    if (!loaded) return std::unexpected(status::kBadObject);
    const auto& objects = loaded->info.objects;
    if (std::none_of(objects.begin(), objects.end(),
                     [&](const DriverObject& o) { return o.id == device && o.classId == classid::kDevice; }))
      return std::unexpected(status::kBadDevice);
    driver = loaded->info.driver;
  }
  // The driver stays loaded while controlMutex is held: unloading detaches
  // every client under it before it unloads.
  const IOClientId clientId = nextClientId++;
  {
    const ClientIdentity identity(clientId, record);
    (*driver)->AddDeviceClient(driver, device, &identity.info);
    // Only AddDeviceClient needs undoing here, as nothing is in clients or loops yet. The id is
    // still used up: if 5 fails, the next attach gets 6.
    if (const OSStatus result = (*driver)->StartIO(driver, device, clientId); result != status::kNoError) {
      (*driver)->RemoveDeviceClient(driver, device, &identity.info);
      return std::unexpected(result);
    }
  }
  record.driver = id;
  record.device = device;
  const bool inProcess = record.client != nullptr;
  if (inProcess) {
    // A new key yields a null pointer and gets a loop; a second client of the same device shares
    // the existing one.
    auto& loop = loops[{id, device}];
    if (!loop) loop = std::make_unique<DeviceIOLoop>(driver, device, clock);
  }
  // Stored before publishing, since publishClients builds its list from this map and would
  // otherwise find it empty and erase the new loop.
  clients[clientId] = std::move(record);
  if (inProcess) publishClients(id, device);
  return clientId;
}

std::expected<IOClientId, OSStatus> PluginHost::attachClient(DriverId id, ObjectID device,
                                                             std::shared_ptr<IOClient> client) {
  // A null client in a record marks an external client, so letting one through would register it
  // with process id 0.
  if (!client) return std::unexpected(status::kParamError);
  std::lock_guard control(impl_->controlMutex);
  ClientRecord record;
  record.client = std::move(client);
  return impl_->attachLocked(id, device, std::move(record));
}

std::expected<IOClientId, OSStatus> PluginHost::attachExternalClient(DriverId id, ObjectID device,
                                                                     std::int32_t processId,
                                                                     const std::string& name) {
  std::lock_guard control(impl_->controlMutex);
  ClientRecord record;
  record.processId = processId;
  record.name = name;
  return impl_->attachLocked(id, device, std::move(record));
}

OSStatus PluginHost::detachClient(IOClientId client) {
  std::lock_guard control(impl_->controlMutex);
  return impl_->detachLocked(client);
}

std::size_t PluginHost::runningDeviceCount() const {
  std::lock_guard control(impl_->controlMutex);
  std::size_t count = 0;
  for (const auto& [key, loop] : impl_->loops) count += loop->running() ? 1 : 0;
  return count;
}

}  // namespace pelorin::sim
