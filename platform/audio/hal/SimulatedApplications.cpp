/*
 * Keeps a list of applications and attaches each one's player to the host as a client of its
 * target device. The list only grows; an application without a client is waiting, and each
 * retarget tries again to place it. One mutex guards the list, and the private retarget expects it
 * to be held already.
 */
#include "SimulatedApplications.h"

namespace pelorin::sim {

SimulatedApplications::SimulatedApplications(PluginHost& host, PluginBridge& bridge, Resolve resolve)
    : host_(host), bridge_(bridge), resolve_(std::move(resolve)) {}

SimulatedApplications::~SimulatedApplications() {
  std::lock_guard lock(mutex_);
  for (App& app : apps_)
    if (app.client) host_.detachClient(*app.client);
}

std::expected<std::shared_ptr<SimulatedPlayer>, std::string> SimulatedApplications::play(
    const SimulatedApplicationConfig& config) {
  std::shared_ptr<SimulatedPlayer> player;
  if (config.kind == SimulatedApplicationConfig::Kind::Tone) {
    player = SimulatedPlayer::tone(config.frequency, config.amplitude);
  } else {
    auto file = SimulatedPlayer::wavFile(config.path);
    // A file that cannot be opened returns its error before an application is added.
    if (!file) return std::unexpected(file.error());
    player = *file;
  }
  std::lock_guard lock(mutex_);
  apps_.push_back(App{config, player});
  // Works on the stored entry, so that the client id is kept. The player is returned even if the
  // application has to wait.
  retarget(apps_.back());
  return player;
}

void SimulatedApplications::retarget() {
  std::lock_guard lock(mutex_);
  for (App& app : apps_) retarget(app);
}

void SimulatedApplications::retarget(App& app) {
  const AudioObjectID target = resolve_(app.config.deviceUID);
  // The client is tested too, so that a waiting application is never taken as placed.
  if (target == app.device && app.client) return;
  // Detach before attaching, so the player is not a client of two devices at once.
  if (app.client) host_.detachClient(*app.client);
  app.client.reset();
  app.device = kUnknownObject;
  const auto local = bridge_.driverObject(target);
  if (!local) return;  // a hardware device or none: wait
  auto client = host_.attachClient(local->first, local->second, app.player);
  // A refused attach leaves the application waiting, as device and client were cleared above.
  if (!client) return;
  app.client = *client;
  app.device = target;
}

// Clears the ids without calling the host; otherwise the next retarget would detach clients that
// are already gone.
void SimulatedApplications::forgetClients() {
  std::lock_guard lock(mutex_);
  for (App& app : apps_) {
    app.client.reset();
    app.device = kUnknownObject;
  }
}

std::vector<std::shared_ptr<SimulatedPlayer>> SimulatedApplications::players() const {
  std::lock_guard lock(mutex_);
  std::vector<std::shared_ptr<SimulatedPlayer>> players;
  for (const App& app : apps_) players.push_back(app.player);
  return players;
}

AudioObjectID SimulatedApplications::deviceOf(const std::shared_ptr<SimulatedPlayer>& player) const {
  std::lock_guard lock(mutex_);
  for (const App& app : apps_)
    if (app.player == player) return app.device;
  return kUnknownObject;
}

}  // namespace pelorin::sim
