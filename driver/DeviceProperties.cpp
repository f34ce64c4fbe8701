// The device's properties, its custom ones included.
#include "DriverConstants.h"
#include "DriverState.h"
#include "PropertyRow.h"

namespace pelorin::driver {
namespace {

using namespace plugin;
namespace p = plugin::property;

// The second argument is the text's length without a terminator: "PelorinDevice_UID" has 17
// characters. The text has to stay equal to kDeviceUID, because deviceForUID compares a caller's
// string with that constant and not with this object.
constinit cf::StringObject gDeviceUID = cf::constantString("PelorinDevice_UID", 17);
constinit cf::StringObject gModelUID = cf::constantString("PelorinDevice_ModelUID", 22);
constinit cf::StringObject gVersion = cf::constantString("1.0.0", 5);

// Booleans are published as 32-bit 0 or 1, the same width as the constant rows such as
// kDeviceIsAlive.
std::uint32_t flag(bool value) { return value ? 1u : 0u; }

// A data query takes its own reference under the lock, so a concurrent
// rename cannot release the string between reading and retaining it.
cf::StringRef deviceName(bool forData) {
  std::lock_guard lock(gState.nameLock);
  // A size query gets the pointer without a reference, so once the lock is gone that pointer must
  // not be followed: a rename could release the string.
  if (forData) cf::retain(gState.deviceName);
  return gState.deviceName;
}

// With the output ring mapped the program's reported latency, which the
// driver then takes as its own; else the value last taken.
std::uint32_t deviceLatency(bool forData) {
  // A size query neither looks at the ring nor changes lastLatency, so it has no side effect.
  if (!forData) return gState.lastLatency.load(std::memory_order_relaxed);
  ring::PelorinSharedAudio* out = gState.outputRing.load(std::memory_order_acquire);
  if (!out) return gState.lastLatency.load(std::memory_order_relaxed);
  const std::uint32_t reported = ring::atomicField(out->reportedLatency).load(std::memory_order_relaxed);
  // Kept so that custom::kLatency, and any query made while no ring is mapped, still answer with
  // it: after a report of 256 the driver goes on saying 256 until another value is stored.
  gState.lastLatency.store(reported, std::memory_order_relaxed);
  return reported;
}

// Each range has equal ends, such as 44100 to 44100, which offers separate rates and nothing
// between them. The array size has to follow kSupportedRates, since the loop runs over that list
// and a seventh rate would be written past the end.
std::array<ValueRange, 6> rateRanges() {
  std::array<ValueRange, 6> ranges{};
  for (std::size_t i = 0; i < kSupportedRates.size(); ++i) ranges[i] = {kSupportedRates[i], kSupportedRates[i]};
  return ranges;
}

// Identity, naming and relations.
bool lookupDescription(const PropertyQuery& query, PropertyRow& row) {
  switch (query.address.selector) {
    case p::kBaseClass: row.set(classid::kObject); break;
    case p::kClass: row.set(classid::kDevice); break;
    case p::kOwner: row.set(object::kPlugIn); break;
    case p::kOwnedObjects:
      row.setList<ObjectID>({object::kInputStream, object::kOutputStream, object::kVolumeControl,
                             object::kMuteControl});
      break;
    case p::kName: row.string(deviceName(query.forData)); break;
    // The same string as kName, but this is the selector through which it can be changed.
    case custom::kName: row.string(deviceName(query.forData)).makeSettable(); break;
    case p::kManufacturer: row.string(&gManufacturerString); break;
    case p::kDeviceUID: row.string(&gDeviceUID); break;
    case p::kModelUID: row.string(&gModelUID); break;
    case custom::kVersion: row.string(&gVersion); break;
    case p::kTransportType: row.set(kTransportTypeVirtual); break;
    case p::kRelatedDevices: row.set(object::kDevice); break;
    case p::kClockDomain: row.set(std::uint32_t{0}); break;
    case p::kDeviceIsAlive: row.set(std::uint32_t{1}); break;
    case p::kDeviceIsRunning: row.set(flag(gState.ioRunning.load(std::memory_order_relaxed))); break;
    case p::kCanBeDefaultDevice:
    case p::kCanBeDefaultSystemDevice: row.set(std::uint32_t{1}); break;
    // The inverse of custom::kShown, from the same flag: a shown device reads 0 here and 1 there.
    case p::kIsHidden: row.set(flag(!gState.deviceShown.load(std::memory_order_relaxed))); break;
    case custom::kShown: row.set(flag(gState.deviceShown.load(std::memory_order_relaxed))).makeSettable(); break;
    case p::kIcon:
      // The lookup still succeeds, with a null pointer as the value, so the selector does not end
      // as an unknown property.
      row.set(static_cast<const void*>(nullptr));
      row.announced = false;
      break;
    default: return false;
  }
  return true;
}

// Timing, streams and format.
bool lookupTiming(const PropertyQuery& query, PropertyRow& row) {
  const std::uint32_t frames = gState.bufferFrameSize.load(std::memory_order_relaxed);
  switch (query.address.selector) {
    // Only this row may fetch a fresh value from the ring; custom::kLatency below reports the
    // stored one and is the settable side.
    case p::kLatency: row.set(deviceLatency(query.forData)); break;
    case custom::kLatency: row.set(gState.lastLatency.load(std::memory_order_relaxed)).makeSettable(); break;
    case p::kSafetyOffset: row.set(std::uint32_t{0}); break;
    case p::kStreams:
      row.set(query.address.scope == scope::kInput ? object::kInputStream : object::kOutputStream);
      break;
    case p::kControlList: row.setList<ObjectID>({object::kVolumeControl, object::kMuteControl}); break;
    case p::kNominalSampleRate: row.set(gState.nominalSampleRate.load(std::memory_order_relaxed)).makeSettable(); break;
    case p::kAvailableNominalSampleRates: row.set(rateRanges()); break;
    // The period is tied to the buffer size, so setting one moves the other: 512 frames at 48000
    // Hz make about 10.7 ms.
    case p::kZeroTimeStampPeriod: row.set(frames); break;
    case p::kBufferFrameSize: row.set(frames).makeSettable(); break;
    case p::kBufferFrameSizeRange:
      row.set(ValueRange{double(kMinBufferFrameSize), double(kMaxBufferFrameSize)});
      break;
    case p::kPreferredChannelsForStereo: row.setList<std::uint32_t>({1, 2}); break;
    case p::kPreferredChannelLayout: row.set(ChannelLayout{kChannelLayoutTagStereo, 0, 0}); break;
    default: return false;
  }
  return true;
}

// The device-level volume and mute (the same state as the two controls).
bool lookupVolume(const PropertyQuery& query, PropertyRow& row) {
  // Scalar and decibel rows both derive from this one stored value. A scalar of 0.5 reads as -64 *
  // (1 - 0.5) = -32 dB.
  const float scalar = gState.volumeScalar.load(std::memory_order_relaxed);
  switch (query.address.selector) {
    case p::kVolumeScalar: row.set(scalar).makeSettable(); break;
    case p::kVolumeDecibels: row.set(scalarToDecibels(scalar)).makeSettable(); break;
    case p::kVolumeRangeDecibels: row.set(ValueRange{kMinVolumeDb, kMaxVolumeDb}); break;
    case p::kMute: row.set(flag(gState.deviceMuted.load(std::memory_order_relaxed))).makeSettable(); break;
    default: return false;
  }
  return true;
}

}  // namespace

OSStatus lookupDeviceProperty(const PropertyQuery& query, PropertyRow& row) {
  // The groups are tried in turn and the first match ends the search, so a selector listed in two
  // groups would be answered by the earlier one. A group that does not match returns before
  // setting anything in the row.
  if (lookupDescription(query, row) || lookupTiming(query, row) || lookupVolume(query, row)) return status::kNoError;
  return status::kUnknownProperty;
}

}  // namespace pelorin::driver
