// Clients of plug-in devices and the devices' paced I/O.
#include <unistd.h>

#include <algorithm>

#include "PluginHostState.h"

namespace pelorin::sim {

using namespace plugin;

namespace {

ClientInfo clientInfo(IOClientId id) { return ClientInfo{id, static_cast<std::int32_t>(getpid()), true, nullptr}; }

}  // namespace

// Hands the device's loop its current clients, starting or stopping it.
void PluginHostState::publishClients(DriverId driver, ObjectID device) {
  std::vector<std::shared_ptr<IOClient>> list;
  for (const auto& [id, record] : clients)
    if (record.driver == driver && record.device == device) list.push_back(record.client);
  auto it = loops.find({driver, device});
  if (it == loops.end()) return;
  DeviceIOLoop& loop = *it->second;
  if (list.empty()) {
    loop.stop();
    loop.setClients(list);
    loops.erase(it);
    return;
  }
  loop.setClients(list);
  loop.start();
}

OSStatus PluginHostState::detachLocked(IOClientId id) {
  auto it = clients.find(id);
  if (it == clients.end()) return status::kBadObject;
  const ClientRecord record = it->second;
  clients.erase(it);
  publishClients(record.driver, record.device);
  std::shared_lock lock(driversMutex);
  if (const LoadedRecord* loaded = find(record.driver)) {
    const DriverRef driver = loaded->info.driver;
    const ClientInfo info = clientInfo(id);
    (*driver)->StopIO(driver, record.device, id);
    (*driver)->RemoveDeviceClient(driver, record.device, &info);
  }
  return status::kNoError;
}

void PluginHostState::detachAllLocked() {
  while (!clients.empty()) detachLocked(clients.begin()->first);
}

std::expected<IOClientId, OSStatus> PluginHost::attachClient(DriverId id, ObjectID device,
                                                             std::shared_ptr<IOClient> client) {
  if (!client) return std::unexpected(status::kParamError);
  std::lock_guard control(impl_->controlMutex);
  DriverRef driver = nullptr;
  {
    std::shared_lock lock(impl_->driversMutex);
    const LoadedRecord* record = impl_->find(id);
    if (!record) return std::unexpected(status::kBadObject);
    const auto& objects = record->info.objects;
    if (std::none_of(objects.begin(), objects.end(),
                     [&](const DriverObject& o) { return o.id == device && o.classId == classid::kDevice; }))
      return std::unexpected(status::kBadDevice);
    driver = record->info.driver;
  }
  // The driver stays loaded while controlMutex is held: unloading detaches
  // every client under it before it unloads.
  const IOClientId clientId = impl_->nextClientId++;
  const ClientInfo info = clientInfo(clientId);
  (*driver)->AddDeviceClient(driver, device, &info);
  if (const OSStatus result = (*driver)->StartIO(driver, device, clientId); result != status::kNoError) {
    (*driver)->RemoveDeviceClient(driver, device, &info);
    return std::unexpected(result);
  }
  auto& loop = impl_->loops[{id, device}];
  if (!loop) loop = std::make_unique<DeviceIOLoop>(driver, device, impl_->clock);
  impl_->clients[clientId] = ClientRecord{id, device, std::move(client)};
  impl_->publishClients(id, device);
  return clientId;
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
