#pragma once
// Publishes every device of the loaded drivers on the server (see
// PublishedDevice) and keeps them published: again after the drivers are
// reloaded (the driver installed or removed: the server itself is never
// restarted for it), again after the server comes back, and at the driver's
// new rate when the driver announces one.
//
// The published devices live under the connection's loop lock: the loop's
// thread uses them freely, other threads take the lock.
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "AudioTypes.h"
#include "PluginHost.h"
#include "PublishedDevice.h"

namespace pelorin::sim {
class AudioSystem;
}

namespace pelorin::sim::pw {

class ServerConnection;

class DevicePublisher {
 public:
  DevicePublisher(ServerConnection& connection, AudioSystem& system);
  ~DevicePublisher();
  DevicePublisher(const DevicePublisher&) = delete;
  DevicePublisher& operator=(const DevicePublisher&) = delete;

  // Follows the plug-in host and publishes what it has loaded (control thread).
  void start();
  // Withdraws everything and stops following (control thread).
  void stop();
  // Loop thread: the server went away with the nodes; they are made again
  // by republish() when it is back.
  void forgetNodes();
  void republish();

  // Under the loop lock (or on its thread):
  std::shared_ptr<PublishedDevice> deviceFor(AudioObjectID device) const;
  bool isOwnNode(const std::string& nodeName) const;
  AudioObjectID deviceNamed(const std::string& nodeName) const;
  // Every published device, for the application tracker.
  std::vector<std::shared_ptr<PublishedDevice>> devices() const;

  // Called whenever the set of published devices changed (loop thread or lock).
  std::function<void()> onChanged;

 private:
  void publishLoaded();
  void withdrawAll();
  std::optional<PublishedIdentity> identify(const LoadedDriver& driver, const DriverObject& object) const;
  void driverPropertiesChanged(DriverId driver, plugin::ObjectID object,
                               const std::vector<plugin::PropertyAddress>& addresses);

  ServerConnection& connection_;
  AudioSystem& system_;
  std::map<AudioObjectID, std::shared_ptr<PublishedDevice>> devices_;
  ListenerToken driversToken_ = 0;
  ListenerToken propertiesToken_ = 0;
};

}  // namespace pelorin::sim::pw
