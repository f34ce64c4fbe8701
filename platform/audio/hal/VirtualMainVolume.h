#pragma once
// The virtual main volume ('vmvc') of a driver's device. Drivers do not
// publish it: the platform derives it for its clients from the device's main
// volume control in that scope, whose scalar ('lcsv') it reads and writes.
#include <optional>

#include "AudioTypes.h"
#include "PluginHost.h"

namespace pelorin::sim {

class VirtualMainVolume {
 public:
  // The device's volume control for `scope`, main element (driver-local ids).
  static std::optional<plugin::ObjectID> mainControl(const PluginHost& host, DriverId driver,
                                                     plugin::ObjectID device, FourCC scope);

  VirtualMainVolume(PluginHost& host, DriverId driver, plugin::ObjectID control)
      : host_(host), driver_(driver), control_(control) {}

  Status isSettable(bool& settable) const;
  Status get(float& value) const;
  Status set(float value) const;

 private:
  PluginHost& host_;
  DriverId driver_;
  plugin::ObjectID control_;
};

}  // namespace pelorin::sim
