/*
 * Follows the server's registry to learn which application streams play into a published sink, and
 * keeps the plugin host's clients in step. Clients, streams and links can arrive in differing
 * order, so each arrival stores what it knows and evaluate() decides again from the whole.
 * Attaching adds a host client, a level capture and the timer; the timer's tick carries volumes
 * from the volume file to the streams and levels to the client file. Detaching undoes this and
 * gives the stream its own volume back.
 */
#include "ApplicationClients.h"

#include <pipewire/pipewire.h>
#include <spa/param/props.h>
#include <spa/pod/builder.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "AudioSystem.h"
#include "DevicePublisher.h"
#include "GraphStream.h"
#include "PelorinClientFiles.h"
#include "ServerConnection.h"
#include "SpaPods.h"
#include "core/StoreFile.h"
#include "PipeWireLog.h"

namespace pelorin::sim::pw {

// The listener is handed this object's address and the hook is linked in place, so a Client must
// stay where it was allocated; the map holds it by pointer for that reason.
struct ApplicationClients::Client {
  ApplicationClients* owner = nullptr;
  std::uint32_t id = 0;
  pw_client* proxy = nullptr;
  spa_hook hook{};
  PropertyMap props;
  bool known = false;
};

// Like Client, this must not move: the node listener and the level capture both keep its address.
// The peak is atomic because the capture's cycle writes it while the client file's writer takes
// it.
struct ApplicationClients::Stream {
  ApplicationClients* owner = nullptr;
  std::uint32_t id = 0;
  PropertyMap props;  // the node's own, once told
  std::string serial;
  std::string name;
  std::int32_t processId = 0;
  bool known = false;  // its properties have come
  bool own = false;    // one of this program's streams
  // While attached:
  std::shared_ptr<PublishedDevice> device;
  std::optional<IOClientId> client;
  pw_node* proxy = nullptr;
  spa_hook hook{};
  std::unique_ptr<GraphStream> meter;
  std::atomic<float> peak{0.0f};
  std::optional<float> ownGain;  // the stream's volume before we set one
  std::optional<float> gain;     // its volume as the server last said
  std::optional<float> applied;  // the volume we set
  std::uint32_t channelVolumes = 0;
  bool muted = false;
};

namespace {

constexpr float kMaxVolume = 1.5f;  // the mix strip's slider goes no higher


// The whole text must be a decimal number in range: "42" gives 42, while "42x", an empty text or
// an overflow gives 0, which callers treat as no id.
std::uint32_t idOf(const PropertyMap& props, const char* key) {
  const std::string text = valueOf(props, key);
  std::uint32_t n = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
  return error == std::errc() && end == text.data() + text.size() ? n : 0;
}

// The name the program knows an application by.
std::string clientName(const PropertyMap& props) {
  // The first non-empty key wins, from the most specific to the loosest. The cut leaves one byte
  // of the record's name field for the closing zero.
  for (const char* key : {"application.id", "application.process.binary", "application.name"}) {
    std::string value = valueOf(props, key);
    if (!value.empty()) return value.substr(0, ring::kClientNameSize - 1);
  }
  return {};
}

template <typename T>
void put(std::string& bytes, std::size_t offset, T value) {
  // memcpy because a record offset need not be aligned for T. The caller must have sized the
  // string to hold offset plus sizeof(T).
  std::memcpy(bytes.data() + offset, &value, sizeof value);
}

}  // namespace

ApplicationClients::ApplicationClients(ServerConnection& connection, AudioSystem& system, DevicePublisher& publisher,
                                       ClientFiles files)
    : connection_(connection), system_(system), publisher_(publisher), files_(std::move(files)) {}

ApplicationClients::~ApplicationClients() {
  // Must come before the timer is destroyed: clear() reaches arm() through detach(), which would
  // otherwise update a source already freed.
  clear();
  if (timer_) pw_loop_destroy_source(connection_.loop().loop(), timer_);
}

void ApplicationClients::globalAdded(std::uint32_t id, const std::string& type, const PropertyMap& props) {
  if (type == PW_TYPE_INTERFACE_Client) {
    addClient(id);
    return;
  }
  if (type == PW_TYPE_INTERFACE_Link) {
    // A link may be announced before its stream is known. It is kept here, and streamInfo()
    // evaluates the stream once its properties have come.
    links_[id] = Link{idOf(props, PW_KEY_LINK_OUTPUT_NODE), idOf(props, PW_KEY_LINK_INPUT_NODE)};
    if (auto it = streams_.find(links_[id].output); it != streams_.end()) evaluate(*it->second);
    return;
  }
  if (type != PW_TYPE_INTERFACE_Node || valueOf(props, PW_KEY_MEDIA_CLASS) != "Stream/Output/Audio") return;
  // Bound at once: who the stream belongs to comes with its proxy's
  // properties (the registry's copy leaves the process out).
  auto stream = std::make_unique<Stream>();
  stream->owner = this;
  stream->id = id;
  stream->proxy =
      static_cast<pw_node*>(pw_registry_bind(connection_.registry(), id, PW_TYPE_INTERFACE_Node, PW_VERSION_NODE, 0));
  if (!stream->proxy) return;
  pw_node_add_listener(stream->proxy, &stream->hook, &nodeEvents(), stream.get());
  std::uint32_t params[] = {SPA_PARAM_Props};
  // Subscribing makes the server report the stream's volume now and at each change; streamParam()
  // receives it, and without it ownGain would stay empty and no volume would be applied.
  pw_node_subscribe_params(stream->proxy, params, 1);
  streams_[id] = std::move(stream);
}

// A native client says its process on its client object, a PulseAudio
// client on each stream: the stream's properties over its client's.
void ApplicationClients::streamInfo(Stream& stream, const PropertyMap& nodeProps) {
  if (stream.known) return;
  // Stored before the early return below, since clientInfo() repeats this call with the stored
  // copy once the client has told its properties. If the client is not in the map at all, the
  // node's properties must do.
  stream.props = nodeProps;
  const std::uint32_t clientId = idOf(nodeProps, PW_KEY_CLIENT_ID);
  const auto client = clients_.find(clientId);
  if (client != clients_.end() && !client->second->known) return;  // back here when the client says
  PropertyMap props = client != clients_.end() ? client->second->props : PropertyMap{};
  for (const auto& [key, value] : nodeProps) props[key] = value;
  stream.known = true;
  // This program's own streams are no application of its device.
  stream.own = valueOf(props, PW_KEY_APP_ID) == "com.brennick.pelorin" ||
               idOf(props, PW_KEY_APP_PROCESS_ID) == static_cast<std::uint32_t>(getpid());
  stream.serial = valueOf(props, PW_KEY_OBJECT_SERIAL);
  stream.name = clientName(props);
  // The clamp keeps a large id from turning negative in the cast: 4294967295 becomes 2147483647.
  stream.processId = static_cast<std::int32_t>(std::min<std::uint32_t>(idOf(props, PW_KEY_APP_PROCESS_ID), INT32_MAX));
  evaluate(stream);
}

void ApplicationClients::addClient(std::uint32_t id) {
  auto client = std::make_unique<Client>();
  client->owner = this;
  client->id = id;
  client->proxy = static_cast<pw_client*>(
      pw_registry_bind(connection_.registry(), id, PW_TYPE_INTERFACE_Client, PW_VERSION_CLIENT, 0));
  if (!client->proxy) return;
  pw_client_add_listener(client->proxy, &client->hook, &clientEvents(), client.get());
  clients_[id] = std::move(client);
}

void ApplicationClients::clientInfo(Client& client, const PropertyMap& props) {
  client.props = props;
  if (client.known) return;
  client.known = true;
  // Picks up the streams that streamInfo() left waiting for this client. An empty property map
  // means the stream itself has not reported yet and will get here by its own event.
  for (auto& [id, stream] : streams_)
    if (!stream->known && !stream->props.empty() && idOf(stream->props, PW_KEY_CLIENT_ID) == client.id)
      streamInfo(*stream, stream->props);
}

void ApplicationClients::forgetClient(Client& client) {
  // The hook lies inside the Client, so it has to be unlinked before the caller frees that memory.
  spa_hook_remove(&client.hook);
  pw_proxy_destroy(reinterpret_cast<pw_proxy*>(client.proxy));
}

void ApplicationClients::globalRemoved(std::uint32_t id) {
  if (auto it = clients_.find(id); it != clients_.end()) {
    forgetClient(*it->second);
    clients_.erase(it);
    return;
  }
  if (auto it = links_.find(id); it != links_.end()) {
    // Copied out because erasing ends the iterator's life. The link must be gone before
    // evaluate(), or the stream would still count as linked.
    const std::uint32_t output = it->second.output;
    links_.erase(it);
    if (auto s = streams_.find(output); s != streams_.end()) evaluate(*s->second);
    return;
  }
  if (auto it = streams_.find(id); it != streams_.end()) {
    // Still in the map while it is detached: detach() uses the proxy and counts the clients left
    // over streams_.
    forget(*it->second);
    streams_.erase(it);
  }
}

void ApplicationClients::forget(Stream& stream) {
  detach(stream);
  if (stream.proxy) {
    spa_hook_remove(&stream.hook);
    pw_proxy_destroy(reinterpret_cast<pw_proxy*>(stream.proxy));
    stream.proxy = nullptr;
  }
}

void ApplicationClients::reevaluate() {
  for (auto& [id, stream] : streams_) evaluate(*stream);
}

// Streams go while the maps are whole, as detach() walks streams_ for its count. The last write
// empties a client file left by an earlier run even if no stream ever attached.
void ApplicationClients::clear() {
  for (auto& [id, stream] : streams_) forget(*stream);
  for (auto& [id, client] : clients_) forgetClient(*client);
  clients_.clear();
  streams_.clear();
  links_.clear();
  writeClientFile();
}

// Counts attached streams, so an application playing two streams counts twice.
std::size_t ApplicationClients::clientCount() const {
  return static_cast<std::size_t>(
      std::count_if(streams_.begin(), streams_.end(), [](const auto& s) { return s.second->client.has_value(); }));
}

// Attached exactly while a link leads from the stream to a published sink.
void ApplicationClients::evaluate(Stream& stream) {
  if (!stream.known || stream.own) return;
  std::uint32_t sink = 0;
  for (const auto& [id, link] : links_) {
    if (link.output != stream.id) continue;
    // A node id of 0 is excluded because idOf() also gives 0 for a link with no readable input;
    // the two would match. Example: stream 40 with a link from 40 to 55 is attached if some
    // device's sink node is 55.
    for (const auto& device : publisher_.devices())
      if (device->sinkNodeId() != 0 && device->sinkNodeId() == link.input) sink = link.input;
  }
  if (sink && !stream.client) attach(stream, sink);
  else if (!sink && stream.client) detach(stream);
}

void ApplicationClients::attach(Stream& stream, std::uint32_t sinkNode) {
  PluginHost* host = system_.pluginHost();
  for (const auto& device : publisher_.devices())
    if (device->sinkNodeId() == sinkNode) stream.device = device;
  if (!host || !stream.device) return;
  const PublishedIdentity& identity = stream.device->identity();
  const auto client = host->attachExternalClient(identity.driver, identity.device, stream.processId, stream.name);
  // A refusal leaves stream.client empty, so the next evaluate() of a linked stream tries again.
  if (!client) {
    pipewireLog().error("application %s not added as a client: %d", stream.name.c_str(), client.error());
    stream.device.reset();
    return;
  }
  stream.client = *client;
  pipewireLog().info("application %s (process %d) plays to %s", stream.name.c_str(), stream.processId,
                identity.uid.c_str());
  // Its level: a capture of the stream itself.
  GraphStreamSpec meter;
  meter.name = "pelorin-level-" + stream.serial;
  meter.description = "Pelorin level of " + stream.name;
  meter.produces = false;
  meter.rate = 0;
  // meterCycle() reads two samples per frame, so this count and its loop must change together.
  meter.channels = 2;
  meter.latencyFrames = 1024;
  // The capture is aimed at this one stream by serial. It must not move to another source when the
  // stream goes, and being passive it does not keep the graph running by itself.
  meter.properties = {{"target.object", stream.serial},
                      {"stream.monitor", "true"},
                      {"node.dont-reconnect", "true"},
                      {"node.passive", "true"},
                      {"application.id", "com.brennick.pelorin"}};
  meter.process = &ApplicationClients::meterCycle;
  meter.context = &stream;
  std::string error;
  stream.meter = GraphStream::create(connection_, std::move(meter), error);
  // Without a level capture the stream stays attached: its volume still works and its peak reads
  // 0.
  if (!stream.meter) pipewireLog().error("no level for %s: %s", stream.name.c_str(), error.c_str());
  arm(true);
}

void ApplicationClients::detach(Stream& stream) {
  // First, because the capture's context is this Stream.
  stream.meter.reset();
  // Its own volume back, as it had it before we set one.
  if (stream.proxy && stream.applied && stream.ownGain && connection_.isConnected()) {
    std::uint8_t buffer[512];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
    pw_node_set_param(stream.proxy, SPA_PARAM_Props, 0, buildVolumeProps(builder, *stream.ownGain, stream.channelVolumes));
    stream.gain = stream.ownGain;
  }
  stream.applied.reset();
  if (stream.client) {
    if (PluginHost* host = system_.pluginHost()) host->detachClient(*stream.client);
    pipewireLog().info("application %s stopped playing to the device", stream.name.c_str());
  }
  stream.client.reset();
  stream.device.reset();
  // Tested after client.reset(), so this stream no longer counts. The stopped timer will not write
  // again, hence the write here that empties the file.
  if (clientCount() == 0) {
    arm(false);
    writeClientFile();
  }
}

void ApplicationClients::streamParam(Stream& stream, const spa_pod* param) {
  const NodeVolume volume = parseProps(param);
  if (volume.channelCount > 0) stream.channelVolumes = volume.channelCount;
  if (volume.muted) stream.muted = *volume.muted;
  // The stream's own volume is what it has while we set none.
  if (volume.gain) {
    stream.gain = volume.gain;
    // Once a volume is applied, reports of it must not replace the original. With an own volume of
    // 0.8 and 0.5 applied, the report of 0.5 changes gain alone, and detach() sets 0.8 back.
    if (!stream.applied) stream.ownGain = volume.gain;
  }
}

void ApplicationClients::meterCycle(void* context, float* interleaved, std::uint32_t frames, HostTime) noexcept {
  auto& stream = *static_cast<Stream*>(context);
  float peak = 0.0f;
  for (std::size_t i = 0; i < std::size_t{frames} * 2; ++i) peak = std::max(peak, std::fabs(interleaved[i]));
  // std::max keeps its first argument against a NaN, so what can be left here is an infinity, and
  // the cycle then counts as silent.
  if (!std::isfinite(peak)) peak = 0.0f;
  if (peak > stream.peak.load(std::memory_order_relaxed)) stream.peak.store(peak, std::memory_order_relaxed);
}

void ApplicationClients::arm(bool on) {
  if (!timer_)
    timer_ = pw_loop_add_timer(
        connection_.loop().loop(), [](void* data, std::uint64_t) { static_cast<ApplicationClients*>(data)->tick(); },
        this);
  // 0.25 s gives 250000000 ns. The value goes into the nanosecond field with zero seconds, so
  // kTickSeconds must stay below 1. A zero period disarms the timer.
  const auto ns = static_cast<long>(kTickSeconds * 1e9);
  timespec period{0, on ? ns : 0};
  pw_loop_update_timer(connection_.loop().loop(), timer_, &period, on ? &period : nullptr, false);
}

// Volumes come first so that the client file written in the same tick already shows them.
void ApplicationClients::tick() {
  applyVolumes();
  writeClientFile();
}

// The volume file's value for a client is that application's volume.
void ApplicationClients::applyVolumes() {
  if (files_.volumes.empty()) return;
  const auto bytes = files::readStoreFile(files_.volumes, ring::kVolumeRecordSize * 65536);
  if (!bytes) return;
  std::map<IOClientId, float> volumes;
  // An incomplete record at the end is ignored, and a later record for the same client replaces an
  // earlier one.
  for (std::size_t at = 0; at + ring::kVolumeRecordSize <= bytes->size(); at += ring::kVolumeRecordSize) {
    std::uint32_t client = 0;
    float volume = 0;
    std::memcpy(&client, bytes->data() + at, 4);
    std::memcpy(&volume, bytes->data() + at + 4, 4);
    // A volume of 2.0 becomes 1.5 and -1.0 becomes 0; a NaN or infinity is dropped, leaving the
    // client as it was.
    if (std::isfinite(volume)) volumes[client] = std::clamp(volume, 0.0f, kMaxVolume);
  }
  for (auto& [id, stream] : streams_) {
    // Without a known own volume there would be nothing to set back on detach, so such a stream
    // waits for streamParam().
    if (!stream->client || !stream->proxy || !stream->ownGain) continue;
    const auto it = volumes.find(*stream->client);
    // Sent when the file's value differs from the last one applied, not at each tick. A client
    // without a record keeps what it has.
    if (it == volumes.end() || (stream->applied && *stream->applied == it->second)) continue;
    std::uint8_t buffer[512];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
    pw_node_set_param(stream->proxy, SPA_PARAM_Props, 0, buildVolumeProps(builder, it->second, stream->channelVolumes));
    stream->applied = it->second;
  }
}

void ApplicationClients::writeClientFile() {
  if (files_.clients.empty()) return;
  std::string bytes;
  for (auto& [id, stream] : streams_) {
    if (!stream->client) continue;
    // Zero-filled, so the name ends in a zero and unused bytes are defined.
    std::string record(ring::kClientRecordSize, '\0');
    put<std::uint32_t>(record, ring::kClientIdOffset, *stream->client);
    put<std::int32_t>(record, ring::kClientProcessOffset, stream->processId);
    std::memcpy(record.data() + ring::kClientNameOffset, stream->name.data(),
                std::min(stream->name.size(), ring::kClientNameSize - 1));
    const float volume = stream->applied ? *stream->applied : 1.0f;
    put<float>(record, ring::kClientVolumeOffset, volume);
    // The exchange starts a new measuring interval: the file shows the loudest sample since the
    // previous write, capped at 4.0.
    put<float>(record, ring::kClientPeakOffset, std::min(stream->peak.exchange(0.0f), 4.0f));
    put<std::int32_t>(record, ring::kClientMutedOffset, stream->muted ? 1 : 0);
    bytes += record;
  }
  // An empty file is written once, when the last client left.
  if (bytes.empty() && !fileHasClients_) return;
  fileHasClients_ = !bytes.empty();
  if (const auto written = files::writeStoreFile(files_.clients, bytes); !written)
    pipewireLog().error("client file not written: %s", written.error().c_str());
}

const pw_client_events& ApplicationClients::clientEvents() {
  // Static because the listeners keep a pointer to this table; all clients share it, and data
  // tells them apart.
  static const pw_client_events events = [] {
    pw_client_events e{};
    e.version = PW_VERSION_CLIENT_EVENTS;
    e.info = [](void* data, const pw_client_info* info) {
      auto* client = static_cast<Client*>(data);
      if (info && (info->change_mask & PW_CLIENT_CHANGE_MASK_PROPS))
        client->owner->clientInfo(*client, propertiesOf(info->props));
    };
    return e;
  }();
  return events;
}

const pw_node_events& ApplicationClients::nodeEvents() {
  static const pw_node_events events = [] {
    pw_node_events e{};
    e.version = PW_VERSION_NODE_EVENTS;
    e.info = [](void* data, const pw_node_info* info) {
      auto* stream = static_cast<Stream*>(data);
      // Info events also report other changes; without the mask test those would be handled as new
      // properties.
      if (info && (info->change_mask & PW_NODE_CHANGE_MASK_PROPS))
        stream->owner->streamInfo(*stream, propertiesOf(info->props));
    };
    e.param = [](void* data, int, std::uint32_t id, std::uint32_t, std::uint32_t, const spa_pod* param) {
      auto* stream = static_cast<Stream*>(data);
      if (id == SPA_PARAM_Props) stream->owner->streamParam(*stream, param);
    };
    return e;
  }();
  return events;
}

}  // namespace pelorin::sim::pw
