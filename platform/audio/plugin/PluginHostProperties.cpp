// Property calls forwarded to a loaded driver. Each holds the drivers lock
// shared, so a driver is never unloaded under a call.
#include <unistd.h>

#include "PluginHostState.h"

namespace pelorin::sim {

using namespace plugin;

namespace {

// The driver interface takes 32-bit sizes; an empty span gives 0.
std::uint32_t sizeOf(std::span<const std::byte> bytes) { return static_cast<std::uint32_t>(bytes.size()); }

}  // namespace

// There is no status to return, so an unknown driver looks the same to the caller as a missing
// property.
bool PluginHost::hasProperty(DriverId id, ObjectID object, const PropertyAddress& address) const {
  std::shared_lock lock(impl_->driversMutex);
  // The record belongs to the drivers list, so the lock is kept until the driver call has
  // returned, not just for the lookup.
  const LoadedRecord* record = impl_->find(id);
  if (!record) return false;
  const DriverRef driver = record->info.driver;
  return (*driver)->HasProperty(driver, object, getpid(), &address);
}

// When the driver is unknown, outSettable is left untouched, so check the status before reading
// it.
OSStatus PluginHost::isPropertySettable(DriverId id, ObjectID object, const PropertyAddress& address,
                                        bool* outSettable) const {
  std::shared_lock lock(impl_->driversMutex);
  const LoadedRecord* record = impl_->find(id);
  if (!record) return status::kBadObject;
  const DriverRef driver = record->info.driver;
  return (*driver)->IsPropertySettable(driver, object, getpid(), &address, outSettable);
}

OSStatus PluginHost::getPropertyDataSize(DriverId id, ObjectID object, const PropertyAddress& address,
                                         std::span<const std::byte> qualifier, std::uint32_t* outSize) const {
  std::shared_lock lock(impl_->driversMutex);
  const LoadedRecord* record = impl_->find(id);
  if (!record) return status::kBadObject;
  const DriverRef driver = record->info.driver;
  // An empty qualifier reaches the driver as size 0, with a data pointer that may be null.
  return (*driver)->GetPropertyDataSize(driver, object, getpid(), &address, sizeOf(qualifier), qualifier.data(),
                                        outSize);
}

// The lock is shared, so several threads can be inside the same driver's property calls at once;
// the host does not put them in sequence.
OSStatus PluginHost::getPropertyData(DriverId id, ObjectID object, const PropertyAddress& address,
                                     std::span<const std::byte> qualifier, std::uint32_t dataSize,
                                     std::uint32_t* outSize, void* outData) const {
  std::shared_lock lock(impl_->driversMutex);
  const LoadedRecord* record = impl_->find(id);
  if (!record) return status::kBadObject;
  const DriverRef driver = record->info.driver;
  return (*driver)->GetPropertyData(driver, object, getpid(), &address, sizeOf(qualifier), qualifier.data(),
                                    dataSize, outSize, outData);
}

OSStatus PluginHost::setPropertyData(DriverId id, ObjectID object, const PropertyAddress& address,
                                     std::span<const std::byte> qualifier, std::uint32_t dataSize,
                                     const void* data) {
  // Shared even though this call writes: the lock guards the list of loaded drivers, not property
  // values, so a set may overlap a get in the driver.
  std::shared_lock lock(impl_->driversMutex);
  const LoadedRecord* record = impl_->find(id);
  if (!record) return status::kBadObject;
  const DriverRef driver = record->info.driver;
  return (*driver)->SetPropertyData(driver, object, getpid(), &address, sizeOf(qualifier), qualifier.data(),
                                    dataSize, data);
}

// Takes no lock itself because getPropertyData does, and one thread must not lock a shared_mutex
// it already holds.
std::expected<std::string, OSStatus> PluginHost::getStringProperty(DriverId id, ObjectID object,
                                                                   const PropertyAddress& address) const {
  cf::StringRef ref = nullptr;
  std::uint32_t size = 0;
  // The property's data is the string reference, not its characters, so the size passed is that of
  // a pointer, 8 bytes on a 64-bit system, whatever the text's length.
  const OSStatus result = getPropertyData(id, object, address, {}, sizeof ref, &size, &ref);
  if (result != status::kNoError) return std::unexpected(result);
  // With any other size ref may not hold a whole reference, so it is neither read nor released.
  if (size != sizeof ref) return std::unexpected(status::kBadPropertySize);
  // The text is copied before the release, because the view may point into the string object's own
  // storage.
  std::string text(cf::stringView(ref));
  cf::release(ref);
  return text;
}

}  // namespace pelorin::sim
