#pragma once
// The simulated applications that play sound: each plays a tone or a WAV
// file to a device named by UID or, like most applications, to whatever the
// system default output is at the moment. They play through the plug-in
// host, so only plug-in devices hear them; while an application's target is
// a hardware device it waits silently.
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "AudioHardwareConfig.h"
#include "PluginBridge.h"
#include "SimulatedPlayer.h"

namespace pelorin::sim {

class SimulatedApplications {
 public:
  using Resolve = std::function<AudioObjectID(const std::string& uid)>;  // "" = the default output

  SimulatedApplications(PluginHost& host, PluginBridge& bridge, Resolve resolve);
  ~SimulatedApplications();

  std::expected<std::shared_ptr<SimulatedPlayer>, std::string> play(const SimulatedApplicationConfig& config);
  // Moves every application to its current target device.
  void retarget();
  // The host detached every client (its drivers are going away).
  void forgetClients();
  std::vector<std::shared_ptr<SimulatedPlayer>> players() const;
  // The device an application plays to now (kUnknownObject while waiting).
  AudioObjectID deviceOf(const std::shared_ptr<SimulatedPlayer>& player) const;

 private:
  struct App {
    SimulatedApplicationConfig config;
    std::shared_ptr<SimulatedPlayer> player;
    AudioObjectID device = kUnknownObject;
    std::optional<IOClientId> client;
  };
  void retarget(App& app);

  PluginHost& host_;
  PluginBridge& bridge_;
  Resolve resolve_;
  mutable std::mutex mutex_;
  std::vector<App> apps_;
};

}  // namespace pelorin::sim
