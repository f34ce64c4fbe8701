/*
 * Declares the functions that Entry.cpp places by position in its DriverInterface table, so a
 * signature changed here must still fit its slot there. Each of those functions takes a DriverRef
 * first, left unnamed here; the driver's state is the single gState and does not hang on the
 * reference. Queries hand their values back through out pointers and keep the return value for the
 * status, except hasProperty, which returns its answer directly. applyNominalRate is no table
 * entry: it is an internal helper whose caller must already hold the lock.
 */
#pragma once
// The driver interface's operations, implemented across the driver's files
// and gathered into the one interface table in Entry.cpp.
#include "PluginInterface.h"

namespace pelorin::driver {

using plugin::DriverRef;
using plugin::ObjectID;
using plugin::OSStatus;
using plugin::PropertyAddress;

// Properties (PropertyOperations.cpp, PropertySetters.cpp)
bool hasProperty(DriverRef, ObjectID object, std::int32_t clientPid, const PropertyAddress* address);
OSStatus isPropertySettable(DriverRef, ObjectID object, std::int32_t clientPid, const PropertyAddress* address,
                            bool* outSettable);
// The qualifier is extra input that some selectors need, such as the UID string behind
// kTranslateUIDToDevice.
OSStatus getPropertyDataSize(DriverRef, ObjectID object, std::int32_t clientPid, const PropertyAddress* address,
                             std::uint32_t qualifierSize, const void* qualifier, std::uint32_t* outSize);
// For the volume control's two conversion selectors the caller's float is input as well as output,
// so the buffer cannot be treated as write-only there.
OSStatus getPropertyData(DriverRef, ObjectID object, std::int32_t clientPid, const PropertyAddress* address,
                         std::uint32_t qualifierSize, const void* qualifier, std::uint32_t dataSize,
                         std::uint32_t* outSize, void* outData);
OSStatus setPropertyData(DriverRef, ObjectID object, std::int32_t clientPid, const PropertyAddress* address,
                         std::uint32_t qualifierSize, const void* qualifier, std::uint32_t dataSize,
                         const void* data);

// I/O and clock (DeviceIO.cpp)
OSStatus startIO(DriverRef, ObjectID device, std::uint32_t client);
OSStatus stopIO(DriverRef, ObjectID device, std::uint32_t client);
OSStatus getZeroTimeStamp(DriverRef, ObjectID device, std::uint32_t client, double* outSampleTime,
                          std::uint64_t* outHostTime, std::uint64_t* outSeed);
OSStatus willDoIOOperation(DriverRef, ObjectID device, std::uint32_t client, std::uint32_t operation,
                           bool* outWillDo, bool* outInPlace);
OSStatus beginIOOperation(DriverRef, ObjectID device, std::uint32_t client, std::uint32_t operation,
                          std::uint32_t frames, const plugin::IOCycleInfo* cycle);
OSStatus doIOOperation(DriverRef, ObjectID device, ObjectID stream, std::uint32_t client, std::uint32_t operation,
                       std::uint32_t frames, const plugin::IOCycleInfo* cycle, void* mainBuffer,
                       void* secondaryBuffer);
OSStatus endIOOperation(DriverRef, ObjectID device, std::uint32_t client, std::uint32_t operation,
                        std::uint32_t frames, const plugin::IOCycleInfo* cycle);

// The rate change shared by 'nsrt' and Initialize: under stateLock.
void applyNominalRate(double rate);

}  // namespace pelorin::driver
