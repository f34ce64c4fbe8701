// The plug-in's entry: the factory, reference counting, Initialize, the
// device-management operations it does not support, and the interface table.
#include <cinttypes>

#include "DriverLog.h"
#include "DriverOperations.h"
#include "DriverState.h"
#include "HostClock.h"
#include "RingFiles.h"
#include "RingWatcher.h"

namespace pelorin::driver {

// Defined above gUnload, so it is destroyed after it; ~Unload still needs nameLock and deviceName.
DriverState gState;

namespace {

using namespace plugin;

constinit cf::StringObject gDefaultName = cf::constantString("Pelorin", 7);

// Declared ahead because the table below names these functions before their bodies appear.
HResult queryInterface(void* driver, cf::UUIDBytes uuid, void** outInterface);
std::uint32_t addRef(void*);
std::uint32_t release(void*);
OSStatus initialize(DriverRef, HostRef host);

// The one device has a fixed number and exists as long as the library, so creating or destroying
// devices is refused. The client and configuration calls below succeed without recording anything.
OSStatus createDevice(DriverRef, const void*, const ClientInfo*, ObjectID*) { return status::kUnsupportedOperation; }
OSStatus destroyDevice(DriverRef, ObjectID) { return status::kUnsupportedOperation; }
OSStatus addDeviceClient(DriverRef, ObjectID, const ClientInfo*) { return status::kNoError; }
OSStatus removeDeviceClient(DriverRef, ObjectID, const ClientInfo*) { return status::kNoError; }
OSStatus performConfigurationChange(DriverRef, ObjectID, std::uint64_t, void*) { return status::kNoError; }
OSStatus abortConfigurationChange(DriverRef, ObjectID, std::uint64_t, void*) { return status::kNoError; }

// Filled by position, so the order must match the members of DriverInterface. Neighbours with the
// same signature, such as addRef and release, could be swapped without a compile error.
DriverInterface gInterface = {
    nullptr,
    queryInterface,
    addRef,
    release,
    initialize,
    createDevice,
    destroyDevice,
    addDeviceClient,
    removeDeviceClient,
    performConfigurationChange,
    abortConfigurationChange,
    hasProperty,
    isPropertySettable,
    getPropertyDataSize,
    getPropertyData,
    setPropertyData,
    startIO,
    stopIO,
    getZeroTimeStamp,
    willDoIOOperation,
    beginIOOperation,
    doIOOperation,
    endIOOperation,
};
// A DriverRef points to a pointer to the table, so callers go through two levels to reach a
// function. The same handle is given out each time, which is why one refCount serves all holders.
DriverInterface* gInterfacePointer = &gInterface;
const DriverRef gDriverRef = &gInterfacePointer;

HResult queryInterface(void*, cf::UUIDBytes uuid, void** outInterface) {
  // 36 characters of UUID text and the terminator.
  char text[37];
  cf::uuidFormat(uuid, text);
  logInfo("PelorinDriver: QueryInterface called with UUID = %s", text);
  if (!outInterface) return status::kParamError;
  if (uuid == kBaseInterfaceUUID || uuid == kPlugInTypeUUID || uuid == kDriverInterfaceUUID) {
    // The reference is counted on the caller's behalf before the handle is given out; a refused
    // UUID leaves the count alone and yields null.
    gState.refCount.fetch_add(1, std::memory_order_relaxed);
    *outInterface = gDriverRef;
    return status::kNoError;
  }
  *outInterface = nullptr;
  return status::kNoInterface;
}

// fetch_add returns the old count, so 1 is added to report the new one.
std::uint32_t addRef(void*) { return gState.refCount.fetch_add(1, std::memory_order_relaxed) + 1; }

// Stops at 0; nothing is ever freed.
std::uint32_t release(void*) {
  std::uint32_t count = gState.refCount.load(std::memory_order_relaxed);
  // A failed exchange reloads count, so the test for 0 is repeated on the current value and two
  // threads cannot take the count below zero.
  while (count > 0 && !gState.refCount.compare_exchange_weak(count, count - 1, std::memory_order_relaxed)) {
  }
  // After a successful exchange count still holds the old value: 2 returns 1, while a count found
  // at 0 returns 0.
  return count > 0 ? count - 1 : 0;
}

OSStatus initialize(DriverRef, HostRef host) {
  // Stored first because the log calls and the timebase query below both find the host through
  // gState.
  gState.host.store(host, std::memory_order_release);
  logInfo("PelorinDriver: Initialize called! host=%p", static_cast<const void*>(host));
  gState.hostTicksPerFrame.store(hostTicksPerFrameAt(gState.nominalSampleRate.load(std::memory_order_relaxed)),
                                 std::memory_order_relaxed);
  {
    std::lock_guard lock(gState.nameLock);
    // Only a missing name gets the default, so a repeated Initialize keeps one already set.
    if (!gState.deviceName) gState.deviceName = &gDefaultName;
  }
  createRingFiles();
  startRingWatcher();
  logInfo("PelorinDriver: Initialize complete, returning noError");
  return status::kNoError;
}

// The mappings go with the library: the server has stopped all I/O before
// it unloads a driver.
struct Unload {
  ~Unload() {
    // Undoes Initialize in reverse: the watcher was started after the ring files were created, so
    // it stops before they are unmapped.
    stopRingWatcher();
    unmapRingFiles();
    std::lock_guard lock(gState.nameLock);
    cf::release(gState.deviceName);
    gState.deviceName = nullptr;
  }
} gUnload;

}  // namespace

void notifyHost(ObjectID object, std::initializer_list<PropertyAddress> addresses) {
  // Loaded once, so the check and the call see the same host.
  const HostRef host = gState.host.load(std::memory_order_acquire);
  if (host && host->PropertiesChanged)
    host->PropertiesChanged(host, object, static_cast<std::uint32_t>(addresses.size()), addresses.begin());
}

}  // namespace pelorin::driver

using namespace pelorin;
using namespace pelorin::driver;

extern "C" __attribute__((visibility("default"))) void* PelorinDriverCreate(cf::AllocatorRef, cf::UUIDRef requestedType) {
  logInfo("PelorinDriver: PelorinDriverCreate called!");
  char text[37] = "(none)";
  // The bytes may be read only after isUUID accepts the reference; otherwise the text stays
  // "(none)".
  if (cf::isUUID(requestedType)) cf::uuidFormat(requestedType->bytes, text);
  logInfo("PelorinDriver: requestedTypeUUID = %s", text);
  if (!cf::isUUID(requestedType) || !(requestedType->bytes == plugin::kPlugInTypeUUID)) {
    logError("PelorinDriver: UUID MISMATCH! Returning NULL");
    return nullptr;
  }
  logInfo("PelorinDriver: UUID matched, creating interface");
  logInfo("PelorinDriver: returning gDriverRef = %p", static_cast<void*>(gDriverRef));
  return gDriverRef;
}

// A second exported name for the same factory, with the same result, null included.
extern "C" __attribute__((visibility("default"))) void* Pelorin_Create(cf::AllocatorRef allocator, cf::UUIDRef requestedType) {
  logInfo("PelorinDriver: Pelorin_Create called by CFPlugIn");
  void* result = PelorinDriverCreate(allocator, requestedType);
  logInfo("PelorinDriver: Pelorin_Create returning %p", result);
  return result;
}
