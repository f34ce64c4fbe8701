// HasProperty, IsPropertySettable, GetPropertyDataSize and GetPropertyData:
// each looks the row up and answers from it.
#include "DriverConstants.h"
#include "DriverOperations.h"
#include "PropertyRow.h"

namespace pelorin::driver {

using namespace plugin;

// False both when the lookup fails and when the row answers but is not announced, so a property
// can be readable and still be denied here.
bool hasProperty(DriverRef, ObjectID objectID, std::int32_t, const PropertyAddress* address) {
  if (!address) return false;
  PropertyRow row;
  return lookupProperty(objectID, PropertyQuery{*address}, row) == status::kNoError && row.announced;
}

// An unknown selector or object is reported as not settable with kNoError, not as an error.
OSStatus isPropertySettable(DriverRef, ObjectID objectID, std::int32_t, const PropertyAddress* address,
                            bool* outSettable) {
  if (!address || !outSettable) return status::kNoError;
  PropertyRow row;
  *outSettable = lookupProperty(objectID, PropertyQuery{*address}, row) == status::kNoError && row.settable;
  return status::kNoError;
}

OSStatus getPropertyDataSize(DriverRef, ObjectID objectID, std::int32_t, const PropertyAddress* address,
                             std::uint32_t qualifierSize, const void* qualifier, std::uint32_t* outSize) {
  if (!address || !outSize) return status::kParamError;
  // The mute control answers 4 for any selector here, known or not.
  if (objectID == object::kMuteControl) {
    *outSize = sizeof(std::uint32_t);
    return status::kNoError;
  }
  PropertyRow row;
  // The query leaves forData false, so no string reference is handed out and there is nothing to
  // release on this path.
  const OSStatus result = lookupProperty(objectID, PropertyQuery{*address, qualifierSize, qualifier}, row);
  if (result == status::kNoError) *outSize = row.size;
  return result;
}

OSStatus getPropertyData(DriverRef, ObjectID objectID, std::int32_t, const PropertyAddress* address,
                         std::uint32_t qualifierSize, const void* qualifier, std::uint32_t dataSize,
                         std::uint32_t* outSize, void* outData) {
  if (!address || !outSize) return status::kParamError;
  PropertyRow row;
  // outData is input and output at once: conversion rows read their argument from it. A null
  // buffer gives an input size of 0, whatever dataSize says.
  const PropertyQuery query{*address, qualifierSize, qualifier, true, outData ? dataSize : 0, outData};
  const OSStatus result = lookupProperty(objectID, query, row);
  if (result != status::kNoError) return result;
  // The size is known only after the lookup, so a string row already carries a reference by now.
  // With dataSize 4 and an 8-byte StringRef the caller gets nothing, and the reference must be
  // dropped or it leaks.
  if (!outData || dataSize < row.size) {
    if (row.isString) {
      cf::StringRef ref = nullptr;
      std::memcpy(&ref, row.value, sizeof ref);
      cf::release(ref);
    }
    return status::kBadPropertySize;
  }
  // Copies row.size bytes even when dataSize is larger; outSize tells the caller how many are
  // valid.
  std::memcpy(outData, row.value, row.size);
  *outSize = row.size;
  return status::kNoError;
}

}  // namespace pelorin::driver
