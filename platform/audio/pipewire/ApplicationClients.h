#pragma once
// The applications that play to a published device. Every application
// stream the server links to a published sink is a client of the driver
// (AddDeviceClient with the stream's process id and name: its application
// id, else its binary, else its name), is listed in the client file with its
// current level while it plays, and plays at the volume the volume file
// gives its client id: the stream's own volume on the server is set to it,
// and set back when the stream leaves the device or this program stops.
//
// Runs on the connection's loop thread. While clients exist a timer writes
// the client file and reads the volume file four times a second; without
// clients it sleeps and the client file is empty.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "NodeDescription.h"
#include "PluginHost.h"

struct spa_pod;
struct pw_node_events;
struct pw_client_events;
struct spa_source;

namespace pelorin::sim {
class AudioSystem;
}

namespace pelorin::sim::pw {

class ServerConnection;
class DevicePublisher;

struct ClientFiles {
  std::filesystem::path clients;  // written here; empty: none
  std::filesystem::path volumes;  // read here
};

class ApplicationClients {
 public:
  static constexpr double kTickSeconds = 0.25;

  ApplicationClients(ServerConnection& connection, AudioSystem& system, DevicePublisher& publisher, ClientFiles files);
  ~ApplicationClients();
  ApplicationClients(const ApplicationClients&) = delete;
  ApplicationClients& operator=(const ApplicationClients&) = delete;

  void globalAdded(std::uint32_t id, const std::string& type, const PropertyMap& props);
  void globalRemoved(std::uint32_t id);
  // The published sinks changed: which streams play to them, again.
  void reevaluate();
  // Every client leaves (the server went away, or the program stops).
  void clear();

  // Loop thread, for tests: the applications attached now.
  std::size_t clientCount() const;

 private:
  struct Client;
  struct Stream;
  struct Link {
    std::uint32_t output = 0;
    std::uint32_t input = 0;
  };

  void addClient(std::uint32_t id);
  void clientInfo(Client& client, const PropertyMap& props);
  void forgetClient(Client& client);
  void streamInfo(Stream& stream, const PropertyMap& nodeProps);
  void evaluate(Stream& stream);
  void forget(Stream& stream);
  void attach(Stream& stream, std::uint32_t sinkNode);
  void detach(Stream& stream);
  void streamParam(Stream& stream, const spa_pod* param);
  void tick();
  void applyVolumes();
  void writeClientFile();
  void arm(bool on);
  static const pw_node_events& nodeEvents();
  static const pw_client_events& clientEvents();
  static void meterCycle(void* context, float* interleaved, std::uint32_t frames, HostTime now) noexcept;

  ServerConnection& connection_;
  AudioSystem& system_;
  DevicePublisher& publisher_;
  ClientFiles files_;
  std::map<std::uint32_t, std::unique_ptr<Client>> clients_;  // the server's clients, for their process
  std::map<std::uint32_t, std::unique_ptr<Stream>> streams_;
  std::map<std::uint32_t, Link> links_;
  spa_source* timer_ = nullptr;
  bool fileHasClients_ = true;  // so that the first write empties what a past run left
};

}  // namespace pelorin::sim::pw
