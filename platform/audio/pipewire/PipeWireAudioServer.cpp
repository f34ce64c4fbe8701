#include "PipeWireAudioServer.h"

#include "AudioSystem.h"
#include "DeviceMirror.h"
#include "DevicePublisher.h"
#include "GraphStream.h"
#include "ServerConnection.h"
#include "pipewire/PipeWire.h"

namespace pelorin::sim::pw {

// The connection's news, in the order the parts need it: devices first,
// then what plays to them.
class PipeWireAudioServer::Listener : public GraphListener {
 public:
  explicit Listener(PipeWireAudioServer& server) : server_(server) {}
  // Back after the server went away: publish again once the server has
  // told what it has (as at the start).
  void connected() override {
    if (server_.connection_->connections() > 1)
      server_.connection_->afterRoundTrip([this] { server_.publisher_->republish(); });
  }
  void globalAdded(std::uint32_t id, const std::string& type, std::uint32_t version,
                   const PropertyMap& props) override {
    server_.mirror_->globalAdded(id, type, version, props);
    server_.applications_->globalAdded(id, type, props);
  }
  void globalRemoved(std::uint32_t id) override {
    server_.applications_->globalRemoved(id);
    server_.mirror_->globalRemoved(id);
  }
  void disconnected() override {
    server_.applications_->clear();
    server_.mirror_->clear();
    server_.publisher_->forgetNodes();
  }

 private:
  PipeWireAudioServer& server_;
};

std::expected<std::unique_ptr<PipeWireAudioServer>, std::string> PipeWireAudioServer::connect(Options options) {
  auto connection = ServerConnection::open(options.answerTimeoutSeconds);
  if (!connection) return std::unexpected(connection.error());
  return std::unique_ptr<PipeWireAudioServer>(new PipeWireAudioServer(std::move(*connection), std::move(options)));
}

PipeWireAudioServer::PipeWireAudioServer(std::unique_ptr<ServerConnection> connection, Options options)
    : connection_(std::move(connection)), options_(std::move(options)) {}

PipeWireAudioServer::~PipeWireAudioServer() { detach(); }

std::string PipeWireAudioServer::description() const {
  return "PipeWire " + connection_->serverVersion() + " (library " + pipewire::libraryVersion() + ")";
}

void PipeWireAudioServer::attach(AudioSystem& system) {
  system_ = &system;
  publisher_ = std::make_unique<DevicePublisher>(*connection_, system);
  mirror_ = std::make_unique<DeviceMirror>(
      *connection_, system, [this](const std::string& name) { return publisher_->isOwnNode(name); },
      [this](const std::string& name) { return publisher_->deviceNamed(name); });
  applications_ = std::make_unique<ApplicationClients>(*connection_, system, *publisher_, options_.files);
  publisher_->onChanged = [this] {
    mirror_->resolveDefaults();
    applications_->reevaluate();
  };
  listener_ = std::make_unique<Listener>(*this);
  connection_->listen(*listener_);
  // The program starts with the devices and roles the server has: the
  // registry's objects, then what their proxies say when bound.
  // Then this program's own nodes: published while the session manager
  // still takes in the server's first objects, their set-up could stall.
  for (int i = 0; i < 2; ++i) connection_->roundTrip(options_.answerTimeoutSeconds);
  publisher_->start();
  connection_->roundTrip(options_.answerTimeoutSeconds);
}

void PipeWireAudioServer::detach() {
  if (!system_) return;
  publisher_->stop();
  publisher_->onChanged = nullptr;
  {
    pipewire::ThreadLoop::Lock lock(connection_->loop());
    applications_->clear();
  }
  // What was asked last (the applications' own volumes back, the default
  // output given back) reaches the server before the connection closes.
  connection_->roundTrip(1.0);
  connection_->close();
  {
    pipewire::ThreadLoop::Lock lock(connection_->loop());
    applications_.reset();
    mirror_.reset();
  }
  publisher_.reset();
  system_ = nullptr;
}

std::shared_ptr<ServerDevice> PipeWireAudioServer::publishedDevice(AudioObjectID device) {
  if (!publisher_) return nullptr;
  pipewire::ThreadLoop::Lock lock(connection_->loop());
  auto published = publisher_->deviceFor(device);
  return published && published->isPublished() ? published : nullptr;
}

void PipeWireAudioServer::requestDefault(FourCC direction, AudioObjectID device) {
  if (!mirror_) return;
  std::string name = mirror_->nodeNameOf(device);
  if (name.empty()) {
    pipewire::ThreadLoop::Lock lock(connection_->loop());
    if (const auto published = publisher_->deviceFor(device))
      name = direction == scope::kOutput ? published->sinkName() : published->sourceName();
  }
  mirror_->requestDefault(direction, name);
}

std::size_t PipeWireAudioServer::cyclesLetGo() const { return GraphStream::cyclesLetGo(); }

std::size_t PipeWireAudioServer::applicationClientCount() {
  pipewire::ThreadLoop::Lock lock(connection_->loop());
  return applications_ ? applications_->clientCount() : 0;
}

}  // namespace pelorin::sim::pw
