#pragma once
// An object published by a loaded driver, as clients of the audio system see
// it: property calls go to the driver through the plug-in host, with the
// driver's own object ids translated to system-wide ids on the way out and
// string values copied (so they outlive the driver). For devices it also
// answers the stream configuration ('slay'), which the platform builds from
// the device's streams rather than asking the driver, and the virtual main
// volume ('vmvc', see VirtualMainVolume).
#include <functional>
#include <optional>

#include "AudioObject.h"
#include "PluginHost.h"
#include "VirtualMainVolume.h"

namespace pelorin::sim {

class PluginObject : public AudioObject {
 public:
  // System-wide id of one of the same driver's objects (kUnknownObject when
  // it has none).
  using Translate = std::function<AudioObjectID(plugin::ObjectID)>;

  PluginObject(PluginHost& host, DriverId driver, plugin::ObjectID local, plugin::ClassID objectClass,
               Translate translate);

  DriverId driver() const { return driver_; }
  plugin::ObjectID localId() const { return local_; }

  bool hasProperty(const PropertyAddress& address) const override;
  Status isPropertySettable(const PropertyAddress& address, bool& settable) const override;
  Status getPropertyDataSize(const PropertyAddress& address, Qualifier qualifier, std::uint32_t& size) const override;
  Status getPropertyData(const PropertyAddress& address, Qualifier qualifier, std::uint32_t& ioSize,
                         void* data) const override;
  Status setPropertyData(const PropertyAddress& address, Qualifier qualifier, std::uint32_t size,
                         const void* data) override;

 private:
  bool synthesisesStreamConfiguration(const PropertyAddress& address) const;
  // The virtual main volume of this device at `address`, when it has one there.
  std::optional<VirtualMainVolume> mainVolume(const PropertyAddress& address) const;
  std::vector<std::byte> streamConfiguration(FourCC scope) const;
  void translateIds(const PropertyAddress& address, std::uint32_t size, void* data) const;

  PluginHost& host_;
  DriverId driver_;
  plugin::ObjectID local_;
  plugin::ClassID class_;
  Translate translate_;
};

}  // namespace pelorin::sim
