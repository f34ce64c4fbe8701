/*
 * Answers property calls by trying three sources in a fixed order: the stream configuration built
 * here, the virtual main volume, then the driver through the host. All five public property
 * methods make the same two checks first, so they agree on which source serves an address.
 * Successful driver reads get a second pass that replaces strings and object ids inside the
 * caller's buffer. No property value is cached, so each call works from the driver's current
 * state.
 */
#include "PluginObject.h"

#include <array>
#include <cstring>

#include "PropertyValue.h"

namespace pelorin::sim {

namespace {

// Properties whose values are object ids of the driver.
constexpr std::array kObjectIdSelectors{selector::kOwner,       selector::kOwnedObjects,   selector::kDeviceList,
                                        selector::kStreams,     selector::kControlList,    selector::kRelatedDevices,
                                        selector::kTranslateUIDToDevice};
// Properties whose values are strings (the platform knows the types of its
// own properties, and of a driver's custom ones from their declaration).
constexpr std::array kStringSelectors{selector::kName,     selector::kManufacturer,   selector::kDeviceUID,
                                      selector::kModelUID, selector::kResourceBundle, fourcc("vrsn"),
                                      fourcc("plnm")};

template <std::size_t N>
bool contains(const std::array<FourCC, N>& list, FourCC selector) {
  for (FourCC s : list)
    if (s == selector) return true;
  return false;
}

}  // namespace

PluginObject::PluginObject(PluginHost& host, DriverId driver, plugin::ObjectID local, plugin::ClassID objectClass,
                           Translate translate)
    : host_(host), driver_(driver), local_(local), class_(objectClass), translate_(std::move(translate)) {}

// The global scope does not qualify, so a request there goes on to the driver. The element is not
// checked: each element gets the same answer.
bool PluginObject::synthesisesStreamConfiguration(const PropertyAddress& address) const {
  return class_ == objectclass::kDevice && address.selector == selector::kStreamConfiguration &&
         (address.scope == scope::kOutput || address.scope == scope::kInput);
}

// Looks the control up again on each call, so no stale control id is kept. On nullopt the callers
// fall through to the driver, which may still answer the selector itself.
std::optional<VirtualMainVolume> PluginObject::mainVolume(const PropertyAddress& address) const {
  if (class_ != objectclass::kDevice || address.selector != selector::kVirtualMainVolume ||
      address.element != kMainElement || (address.scope != scope::kOutput && address.scope != scope::kInput))
    return std::nullopt;
  const auto control = VirtualMainVolume::mainControl(host_, driver_, local_, address.scope);
  if (!control) return std::nullopt;
  return VirtualMainVolume(host_, driver_, *control);
}

// Lays out a 4-byte stream count, 4 bytes of padding, then 16 bytes per stream that start with its
// channel count; the rest stays zero. One stereo output stream gives 24 bytes, with 1 at offset 0
// and 2 at offset 8. With no matching stream the result is 8 zero bytes.
std::vector<std::byte> PluginObject::streamConfiguration(FourCC scope) const {
  // The streams of the device in this scope, keeping those whose direction
  // matches (a driver may list its output stream for the global scope).
  std::vector<std::uint32_t> channels;
  std::uint32_t size = 0;
  const PropertyAddress streamsAddress{selector::kStreams, scope, kMainElement};
  if (host_.getPropertyDataSize(driver_, local_, streamsAddress, {}, &size) == status::kOk && size > 0) {
    std::vector<plugin::ObjectID> streams(size / sizeof(plugin::ObjectID));
    std::uint32_t got = 0;
    host_.getPropertyData(driver_, local_, streamsAddress, {}, size, &got, streams.data());
    // Keeps only the ids delivered, so the zeroed tail of the vector is not queried as if it held
    // streams.
    streams.resize(got / sizeof(plugin::ObjectID));
    const std::uint32_t wanted = scope == scope::kInput ? 1 : 0;
    for (plugin::ObjectID stream : streams) {
      // 2 matches neither direction (1 is input, 0 is output), so a stream whose direction read
      // leaves this untouched is skipped.
      std::uint32_t direction = 2;
      plugin::StreamFormat format{};
      host_.getPropertyData(driver_, stream, {selector::kStreamDirection, scope::kGlobal, 0}, {}, sizeof direction, &got,
                            &direction);
      if (direction != wanted) continue;
      // A stream whose format cannot be read is left out of the count as well, which keeps the
      // count equal to the entries that follow.
      if (host_.getPropertyData(driver_, stream, {selector::kVirtualFormat, scope::kGlobal, 0}, {}, sizeof format,
                                &got, &format) == status::kOk)
        channels.push_back(format.channelsPerFrame);
    }
  }
  std::vector<std::byte> bytes(8 + 16 * channels.size());
  const auto count = static_cast<std::uint32_t>(channels.size());
  std::memcpy(bytes.data(), &count, 4);
  for (std::size_t i = 0; i < channels.size(); ++i) std::memcpy(bytes.data() + 8 + 16 * i, &channels[i], 4);
  return bytes;
}

bool PluginObject::hasProperty(const PropertyAddress& address) const {
  return synthesisesStreamConfiguration(address) || mainVolume(address) ||
         host_.hasProperty(driver_, local_, address);
}

Status PluginObject::isPropertySettable(const PropertyAddress& address, bool& settable) const {
  if (synthesisesStreamConfiguration(address)) {
    settable = false;
    return status::kOk;
  }
  if (const auto volume = mainVolume(address)) return volume->isSettable(settable);
  return host_.isPropertySettable(driver_, local_, address, &settable);
}

Status PluginObject::getPropertyDataSize(const PropertyAddress& address, Qualifier qualifier,
                                         std::uint32_t& size) const {
  if (synthesisesStreamConfiguration(address)) {
    // Builds the whole list just to measure it. If streams are added before the caller fetches the
    // data, the buffer sized from this answer is too small and that call returns kBadPropertySize.
    size = static_cast<std::uint32_t>(streamConfiguration(address.scope).size());
    return status::kOk;
  }
  if (mainVolume(address)) {
    size = sizeof(float);
    return status::kOk;
  }
  return host_.getPropertyDataSize(driver_, local_, address, qualifier, &size);
}

Status PluginObject::getPropertyData(const PropertyAddress& address, Qualifier qualifier, std::uint32_t& ioSize,
                                     void* data) const {
  if (synthesisesStreamConfiguration(address)) {
    const auto bytes = streamConfiguration(address.scope);
    // A larger buffer is accepted, and ioSize then shrinks to the bytes used.
    if (!data || ioSize < bytes.size()) return status::kBadPropertySize;
    std::memcpy(data, bytes.data(), bytes.size());
    ioSize = static_cast<std::uint32_t>(bytes.size());
    return status::kOk;
  }
  if (const auto volume = mainVolume(address)) {
    if (!data || ioSize < sizeof(float)) return status::kBadPropertySize;
    // Read into a local first, so a failed read leaves the caller's buffer and size as they were.
    float value = 0;
    const Status s = volume->get(value);
    if (s != status::kOk) return s;
    std::memcpy(data, &value, sizeof value);
    ioSize = sizeof value;
    return status::kOk;
  }
  // The driver's count goes into a local because ioSize may change only once the call has
  // succeeded.
  std::uint32_t written = 0;
  const Status s = host_.getPropertyData(driver_, local_, address, qualifier, ioSize, &written, data);
  if (s != status::kOk) return s;
  ioSize = written;
  // The size check ensures that a complete reference is in the buffer before it is read as one.
  if (contains(kStringSelectors, address.selector) && written == sizeof(cf::StringRef)) {
    cf::StringRef theirs = nullptr;
    std::memcpy(&theirs, data, sizeof theirs);
    // The copy must come before the release, since the view reads the driver's string. The caller
    // gets a reference of its own to release, or null when the driver's value is not a string.
    const cf::StringRef ours = cf::isString(theirs) ? cf::stringCreate(cf::stringView(theirs)) : nullptr;
    cf::release(theirs);
    std::memcpy(data, &ours, sizeof ours);
  }
  translateIds(address, written, data);
  return status::kOk;
}

void PluginObject::translateIds(const PropertyAddress& address, std::uint32_t size, void* data) const {
  if (!contains(kObjectIdSelectors, address.selector)) return;
  auto* ids = static_cast<std::byte*>(data);
  // Rewrites the ids in place, whole ids only: 12 bytes hold three ids, while with 10 bytes the
  // loop stops after offset 4 and leaves the last two bytes alone.
  for (std::uint32_t offset = 0; offset + 4 <= size; offset += 4) {
    plugin::ObjectID id = 0;
    // Copied through memcpy because the caller's buffer need not be aligned for an id.
    std::memcpy(&id, ids + offset, 4);
    // The plug-in object's owner is the system itself.
    const AudioObjectID mapped =
        (address.selector == selector::kOwner && local_ == plugin::kPlugInObject) ? kSystemObject : translate_(id);
    std::memcpy(ids + offset, &mapped, 4);
  }
}

Status PluginObject::setPropertyData(const PropertyAddress& address, Qualifier qualifier, std::uint32_t size,
                                     const void* data) {
  // Agrees with isPropertySettable, which reports this property as not settable.
  if (synthesisesStreamConfiguration(address)) return status::kUnsupportedOperation;
  if (const auto volume = mainVolume(address)) {
    const auto value = readValue<float>(size, data);
    // Null data or fewer than 4 bytes is refused before the control is touched.
    return value ? volume->set(*value) : status::kBadPropertySize;
  }
  return host_.setPropertyData(driver_, local_, address, qualifier, size, data);
}

}  // namespace pelorin::sim
