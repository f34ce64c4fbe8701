#pragma once
// Engine tests that change the simulated machine while the engine runs:
// devices plugged in and out, the system settings and the volume keys acting
// on the virtual device, and the driver's news reaching the main queue.
#include <string>
#include <vector>

#include "EngineFixture.h"

namespace pelorin::testing {

class DeviceFixture : public EngineFixture {
 public:
  static sim::PropertyAddress at(const char* selector, FourCC scope = sim::scope::kGlobal, std::uint32_t element = 0) {
    return {fourcc(selector), scope, element};
  }
  static sim::HardwareDeviceConfig output(std::string name, std::string uid, FourCC transport = sim::transport::kUSB,
                                          std::uint32_t inputs = 0) {
    sim::HardwareDeviceConfig c;
    c.name = std::move(name);
    c.uid = std::move(uid);
    c.transportType = transport;
    c.outputChannels = 2;
    c.inputChannels = inputs;
    return c;
  }

  // Everything the drivers and the devices announced so far has run on the main queue.
  void settle() {
    for (int i = 0; i < 3; ++i) {
      if (system->pluginHost()) system->pluginHost()->flushNotifications();
      queue.runPending();
    }
  }
  sim::AudioObjectID add(sim::HardwareDeviceConfig config) { return system->addHardwareDevice(std::move(config)).id(); }
  void pickInSystemSettings(sim::AudioObjectID device) {
    ASSERT_EQ(sim::setProperty(*system, sim::kSystemObject, at("dOut"), device), sim::status::kOk);
    settle();
  }
  // The volume control of the virtual device, as the system's volume keys move it.
  sim::AudioObjectID volumeControl() {
    return sim::getArrayProperty<sim::AudioObjectID>(*system, virtualDevice(), at("ctrl"))->at(0);
  }
  void setDeviceVolume(float scalar) {
    ASSERT_EQ(sim::setProperty(*system, virtualDevice(), at("vmvc", sim::scope::kOutput), scalar), sim::status::kOk);
  }
  float deviceVolume() { return *sim::getProperty<float>(*system, volumeControl(), at("lcsv")); }
  void setDeviceMute(bool muted) {
    ASSERT_EQ(sim::setProperty(*system, virtualDevice(), at("mute", sim::scope::kOutput), std::uint32_t{muted}),
              sim::status::kOk);
  }
  std::vector<std::string> engineLogSince(std::size_t from) const {
    auto all = engineLog();
    return {all.begin() + static_cast<std::ptrdiff_t>(std::min(from, all.size())), all.end()};
  }
};

}  // namespace pelorin::testing
