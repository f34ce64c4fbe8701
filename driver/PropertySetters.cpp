// SetPropertyData: the settable rows, each with its notifications.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "DriverOperations.h"
#include "DriverState.h"

namespace pelorin::driver {
namespace {

using namespace plugin;
namespace p = plugin::property;

// Copies through memcpy, so the caller's buffer needs no particular alignment. Extra bytes are
// ignored, and on false `out` keeps its old value.
template <typename T>
bool readValue(std::uint32_t dataSize, const void* data, T& out) {
  if (!data || dataSize < sizeof(T)) return false;
  std::memcpy(&out, data, sizeof(T));
  return true;
}

// Volume from a scalar or a dB value; a non-finite value is ignored.
bool storeVolume(PropertySelector selector, float value) {
  // Checked before clamping, because std::clamp lets a NaN through and it would end up in the
  // shared volume.
  if (!std::isfinite(value)) return false;
  const bool decibels = selector == p::kLevelDecibelValue || selector == p::kVolumeDecibels;
  // The stored value is a scalar from either unit. Out-of-range input is limited, not refused: a
  // scalar of 1.5 is stored as 1.0.
  const float scalar = decibels ? decibelsToScalar(std::clamp(value, kMinVolumeDb, kMaxVolumeDb))
                                : std::clamp(value, 0.0f, 1.0f);
  gState.volumeScalar.store(scalar, std::memory_order_relaxed);
  return true;
}

// Swaps in a new device name. The state owns one reference to the name it holds, so the new one is
// retained before it is stored and the old one released after it is replaced. In that order,
// setting the very same string again cannot free it in between.
OSStatus setName(std::uint32_t dataSize, const void* data) {
  cf::StringRef name = nullptr;
  if (!readValue(dataSize, data, name)) return status::kBadPropertySize;
  // A null name counts as success and keeps the current name.
  if (!name) return status::kNoError;
  if (!cf::isString(name)) return status::kIllegalOperation;
  cf::retain(name);
  cf::StringRef old = nullptr;
  {
    // Only the pointer swap happens under the lock; the release waits until it is free again, so a
    // string's destruction never runs while nameLock is held.
    std::lock_guard lock(gState.nameLock);
    old = gState.deviceName;
    gState.deviceName = name;
  }
  cf::release(old);
  return status::kNoError;
}

OSStatus setNominalRate(std::uint32_t dataSize, const void* data) {
  double rate = 0;
  if (!readValue(dataSize, data, rate)) return status::kBadPropertySize;
  // The comparison is exact: a rate that is merely close to a supported one is refused, and the
  // current rate stays.
  if (std::find(kSupportedRates.begin(), kSupportedRates.end(), rate) == kSupportedRates.end())
    return status::kIllegalOperation;
  // Read before the new rate is applied, so that the test below can tell a real change from a
  // repeat of the same rate.
  const double old = gState.nominalSampleRate.load(std::memory_order_relaxed);
  applyNominalRate(rate);
  // The program learns the new rate from these; without them it would play
  // at the old speed.
  if (rate != old) {
    notifyHost(object::kDevice, {{p::kNominalSampleRate, scope::kGlobal, element::kMain}});
    for (ObjectID stream : {object::kInputStream, object::kOutputStream})
      notifyHost(stream, {{p::kVirtualFormat, scope::kGlobal, element::kMain},
                          {p::kPhysicalFormat, scope::kGlobal, element::kMain}});
  }
  return status::kNoError;
}

// One stored scalar backs both the scalar and the decibel value, on the control and on the device,
// so a change made through the control is announced for all four.
void notifyControlVolume() {
  notifyHost(object::kVolumeControl, {{p::kLevelScalarValue, scope::kGlobal, element::kMain},
                                      {p::kLevelDecibelValue, scope::kGlobal, element::kMain}});
  notifyHost(object::kDevice, {{p::kVolumeScalar, scope::kOutput, element::kMain},
                               {p::kVolumeDecibels, scope::kOutput, element::kMain}});
}

// Takes every object except the device. Only the mute value and the two volume values can be set
// here; any other object or selector falls through to kUnsupportedOperation.
OSStatus setControlProperty(ObjectID objectID, const PropertyAddress& address, std::uint32_t dataSize,
                            const void* data) {
  if (objectID == object::kMuteControl && address.selector == p::kBooleanValue) {
    std::uint32_t value = 0;
    if (!readValue(dataSize, data, value)) return status::kBadPropertySize;
    gState.deviceMuted.store(value != 0, std::memory_order_relaxed);
    notifyHost(object::kMuteControl, {{p::kBooleanValue, scope::kGlobal, element::kMain}});
    return status::kNoError;
  }
  if (objectID == object::kVolumeControl &&
      (address.selector == p::kLevelScalarValue || address.selector == p::kLevelDecibelValue)) {
    float value = 0;
    if (!readValue(dataSize, data, value)) return status::kBadPropertySize;
    // A non-finite value changes nothing, so nothing is announced, yet the call still succeeds.
    if (storeVolume(address.selector, value)) notifyControlVolume();
    return status::kNoError;
  }
  return status::kUnsupportedOperation;
}

// The device properties whose value is one 32-bit word; setDeviceProperty has already checked the
// size and read it. For the two flags any nonzero word means true, so 2 mutes just as 1 does.
OSStatus setDeviceWord(const PropertyAddress& address, std::uint32_t value) {
  switch (address.selector) {
    case p::kMute:
      gState.deviceMuted.store(value != 0, std::memory_order_relaxed);
      notifyHost(object::kDevice, {{p::kMute, address.scope, address.element}});
      return status::kNoError;
    case custom::kLatency:
      // exchange stores the value and returns the previous one in a single step, so only a change
      // is announced: 512 over 512 sends nothing, 256 over 512 sends one notification. The
      // selector announced is kLatency in the output scope, not the custom one that was written.
      if (gState.lastLatency.exchange(value, std::memory_order_relaxed) != value)
        notifyHost(object::kDevice, {{p::kLatency, scope::kOutput, element::kMain}});
      return status::kNoError;
    case p::kBufferFrameSize:
      // A size outside the limits, both of which are allowed themselves, is dropped without an
      // error and the old size stays in force.
      if (value >= kMinBufferFrameSize && value <= kMaxBufferFrameSize)
        gState.bufferFrameSize.store(value, std::memory_order_relaxed);
      return status::kNoError;
    case custom::kShown:
      gState.deviceShown.store(value != 0, std::memory_order_relaxed);
      return status::kNoError;
    default:
      return status::kUnsupportedOperation;
  }
}

OSStatus setDeviceProperty(const PropertyAddress& address, std::uint32_t dataSize, const void* data) {
  switch (address.selector) {
    case p::kVolumeScalar:
    case p::kVolumeDecibels: {
      float value = 0;
      if (!readValue(dataSize, data, value)) return status::kBadPropertySize;
      // Both units are announced whichever was written, under the scope and element the caller
      // used.
      if (storeVolume(address.selector, value))
        notifyHost(object::kDevice, {{p::kVolumeScalar, address.scope, address.element},
                                     {p::kVolumeDecibels, address.scope, address.element}});
      return status::kNoError;
    }
    case custom::kName: return setName(dataSize, data);
    case p::kNominalSampleRate: return setNominalRate(dataSize, data);
    case p::kMute:
    case custom::kLatency:
    case p::kBufferFrameSize:
    case custom::kShown: {
      std::uint32_t value = 0;
      if (!readValue(dataSize, data, value)) return status::kBadPropertySize;
      return setDeviceWord(address, value);
    }
    default: return status::kUnsupportedOperation;
  }
}

}  // namespace

// The qualifier is ignored. A missing value is not caught here but by readValue, so it comes back
// as kBadPropertySize, and only for a selector that can be set.
OSStatus setPropertyData(DriverRef, ObjectID objectID, std::int32_t, const PropertyAddress* address, std::uint32_t,
                         const void*, std::uint32_t dataSize, const void* data) {
  if (!address) return status::kParamError;
  if (objectID == object::kDevice) return setDeviceProperty(*address, dataSize, data);
  return setControlProperty(objectID, *address, dataSize, data);
}

}  // namespace pelorin::driver
