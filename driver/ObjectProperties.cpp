// Properties of the plug-in, the two streams and the two controls, and the
// dispatch by object. The device's own rows are in DeviceProperties.cpp.
#include <array>
#include <string_view>

#include "DriverConstants.h"
#include "DriverState.h"
#include "PropertyRow.h"

namespace pelorin::driver {

// Outside the unnamed namespace because the device's rows use it too, through the extern in
// DriverConstants.h.
constinit cf::StringObject gManufacturerString = cf::constantString("Brennick", 8);

namespace {

using namespace plugin;
namespace p = plugin::property;

constinit cf::StringObject gEmpty = cf::constantString("", 0);

// 'uidd': the device only for its own UID, given as a string qualifier.
ObjectID deviceForUID(const PropertyQuery& query) {
  // The qualifier holds a string reference, not characters, so its size is checked against that of
  // a pointer.
  if (!query.qualifier || query.qualifierSize < sizeof(cf::StringRef)) return kUnknownObject;
  cf::StringRef uid = nullptr;
  // Copied out because an untyped qualifier promises no alignment.
  std::memcpy(&uid, query.qualifier, sizeof uid);
  // The comparison is by content, so a different string object with the same text matches. A
  // mismatch gives kUnknownObject as the value while the lookup itself still succeeds.
  if (!cf::isString(uid) || cf::stringView(uid) != kDeviceUID) return kUnknownObject;
  return object::kDevice;
}

// The six formats, one per supported rate, each with its rate as the range.
std::array<RangedStreamFormat, 6> rangedFormats() {
  // Must hold as many entries as kSupportedRates. The second, for example, is the 48000 Hz format
  // with the range 48000 to 48000.
  std::array<RangedStreamFormat, 6> formats{};
  for (std::size_t i = 0; i < kSupportedRates.size(); ++i)
    formats[i] = RangedStreamFormat{streamFormat(kSupportedRates[i]), {kSupportedRates[i], kSupportedRates[i]}};
  return formats;
}

// 'lcsd' and 'lcds' convert the caller's own float in place.
OSStatus convertInPlace(const PropertyQuery& query, PropertyRow& row, float (*law)(float)) {
  // The zero gives the row its type and size, so a size query can be answered before any input is
  // looked at.
  row.set(0.0f);
  if (!query.forData) return status::kNoError;
  // Only a data query needs the caller's float, so a missing or short one is an error here and not
  // above.
  if (!query.input || query.inputSize < sizeof(float)) return status::kBadPropertySize;
  float value = 0.0f;
  std::memcpy(&value, query.input, sizeof value);
  // The law is one of the two functions in DriverConstants.h: a scalar of 0.25 becomes -48 dB, and
  // -32 dB becomes 0.5. The stored volume is not touched.
  row.set(law(value));
  return status::kNoError;
}

}  // namespace

OSStatus lookupPlugInProperty(const PropertyQuery& query, PropertyRow& row) {
  switch (query.address.selector) {
    case p::kBaseClass: row.set(classid::kObject); break;
    case p::kClass: row.set(classid::kPlugIn); break;
    case p::kOwner: row.set(object::kPlugIn); break;
    case p::kOwnedObjects:
    // There is a single device, so the owned objects and the device list are the same one number.
    case p::kDeviceList: row.set(object::kDevice); break;
    case p::kTranslateUIDToDevice: row.set(deviceForUID(query)); break;
    case p::kManufacturer: row.string(&gManufacturerString); break;
    case p::kResourceBundle: row.string(&gEmpty); break;
    default: return status::kUnknownProperty;
  }
  return status::kNoError;
}

OSStatus lookupStreamProperty(ObjectID stream, const PropertyQuery& query, PropertyRow& row) {
  // Relies on lookupProperty passing only the two stream numbers; anything but the input stream is
  // treated as output.
  const bool input = stream == object::kInputStream;
  const double rate = gState.nominalSampleRate.load(std::memory_order_relaxed);
  switch (query.address.selector) {
    case p::kBaseClass: row.set(classid::kObject); break;
    case p::kClass: row.set(classid::kStream); break;
    case p::kOwner: row.set(object::kDevice); break;
    case p::kStreamIsActive: row.set(std::uint32_t{1}); break;
    case p::kStreamDirection: row.set(std::uint32_t{input ? 1u : 0u}); break;
    case p::kTerminalType: row.set(input ? kTerminalMicrophone : kTerminalSpeaker); break;
    case p::kStartingChannel: row.set(std::uint32_t{1}); break;
    case p::kLatency: row.set(std::uint32_t{0}); break;
    case p::kVirtualFormat:
    // Virtual and physical format are the same, built from the device's nominal rate: two channels
    // of 32-bit float, 8 bytes a frame. Neither is marked settable here, so the rate is changed
    // through the device's row.
    case p::kPhysicalFormat: row.set(streamFormat(rate)); break;
    case p::kAvailableVirtualFormats:
    case p::kAvailablePhysicalFormats: row.set(rangedFormats()); break;
    default: return status::kUnknownProperty;
  }
  return status::kNoError;
}

OSStatus lookupVolumeControlProperty(const PropertyQuery& query, PropertyRow& row) {
  // The same word the device's volume rows read, so a change made through either object shows in
  // both.
  const float scalar = gState.volumeScalar.load(std::memory_order_relaxed);
  switch (query.address.selector) {
    case p::kBaseClass: row.set(classid::kLevelControl); break;
    case p::kClass: row.set(classid::kVolumeControl); break;
    case p::kOwner: row.set(object::kDevice); break;
    case p::kControlScope: row.set(scope::kOutput); break;
    case p::kControlElement: row.set(element::kMain); break;
    case p::kLevelScalarValue: row.set(scalar).makeSettable(); break;
    case p::kLevelDecibelValue: row.set(scalarToDecibels(scalar)).makeSettable(); break;
    case p::kLevelDecibelRange: row.set(ValueRange{kMinVolumeDb, kMaxVolumeDb}); break;
    // Returned directly because a conversion can fail on its input, while the rows that break out
    // of the switch end in kNoError.
    case p::kLevelScalarToDecibels: return convertInPlace(query, row, scalarToDecibels);
    case p::kLevelDecibelsToScalar: return convertInPlace(query, row, decibelsToScalar);
    default: return status::kUnknownProperty;
  }
  return status::kNoError;
}

OSStatus lookupMuteControlProperty(const PropertyQuery& query, PropertyRow& row) {
  switch (query.address.selector) {
    case p::kBaseClass: row.set(classid::kBooleanControl); break;
    case p::kClass: row.set(classid::kMuteControl); break;
    case p::kOwner: row.set(object::kDevice); break;
    case p::kControlScope: row.set(scope::kOutput); break;
    case p::kControlElement: row.set(element::kMain); break;
    case p::kBooleanValue:
      // Shared with the device's kMute row, and widened from a bool to a 32-bit 0 or 1.
      row.set(std::uint32_t{gState.deviceMuted.load(std::memory_order_relaxed) ? 1u : 0u}).makeSettable();
      break;
    default: return status::kUnknownProperty;
  }
  return status::kNoError;
}

OSStatus lookupProperty(ObjectID objectID, const PropertyQuery& query, PropertyRow& row) {
  // The object is settled before the selector, so the two failures stay distinct: object 7 gives
  // kBadObject, while a selector that object 6 does not have gives kUnknownProperty. A new object
  // needs a case here as well as its own lookup function.
  switch (objectID) {
    case object::kPlugIn: return lookupPlugInProperty(query, row);
    case object::kDevice: return lookupDeviceProperty(query, row);
    case object::kInputStream:
    case object::kOutputStream: return lookupStreamProperty(objectID, query, row);
    case object::kVolumeControl: return lookupVolumeControlProperty(query, row);
    case object::kMuteControl: return lookupMuteControlProperty(query, row);
    default: return status::kBadObject;
  }
}

}  // namespace pelorin::driver
