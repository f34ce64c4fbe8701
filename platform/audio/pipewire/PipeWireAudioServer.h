#pragma once
// The session's PipeWire server behind the audio system: its sink and
// source nodes are the hardware (DeviceMirror), the loaded drivers' devices
// are published on it (DevicePublisher), and the applications that play to
// them are the drivers' clients (ApplicationClients). When the server goes
// away every device it had goes with it; when it is back (the connection
// retries every quarter of a second) everything is mirrored and published
// again.
#include <expected>
#include <memory>
#include <string>

#include "ApplicationClients.h"
#include "AudioServer.h"

namespace pelorin::sim::pw {

class ServerConnection;
class DeviceMirror;
class DevicePublisher;

class PipeWireAudioServer : public AudioServer {
 public:
  struct Options {
    double answerTimeoutSeconds = 2.0;
    ClientFiles files;
  };

  // The reason when no server answers.
  static std::expected<std::unique_ptr<PipeWireAudioServer>, std::string> connect(Options options);
  ~PipeWireAudioServer() override;

  std::string description() const override;
  std::shared_ptr<ServerDevice> publishedDevice(AudioObjectID device) override;
  void attach(AudioSystem& system) override;
  void detach() override;
  void requestDefault(FourCC direction, AudioObjectID device) override;
  std::size_t cyclesLetGo() const override;

  // For tests and the log.
  ServerConnection& connection() { return *connection_; }
  std::size_t applicationClientCount();

 private:
  class Listener;
  PipeWireAudioServer(std::unique_ptr<ServerConnection> connection, Options options);

  std::unique_ptr<ServerConnection> connection_;
  Options options_;
  AudioSystem* system_ = nullptr;
  std::unique_ptr<DevicePublisher> publisher_;
  std::unique_ptr<DeviceMirror> mirror_;
  std::unique_ptr<ApplicationClients> applications_;
  std::unique_ptr<Listener> listener_;
};

}  // namespace pelorin::sim::pw
