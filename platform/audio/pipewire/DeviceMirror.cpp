/*
 * Turns the server's registry objects into hardware devices. A suitable node is bound in
 * globalAdded(), and its proxy's events then come back with a pointer to the Node that nodes_
 * owns. Params that come before the first properties wait in the Node until announce() creates the
 * device; later ones change the device directly. The "default" metadata object supplies the node
 * names that resolveDefaults() turns into devices, and "settings" supplies the clock rate and
 * quantum that settingsChanged() spreads over the nodes.
 */
#include "DeviceMirror.h"

#include <pipewire/extensions/metadata.h>
#include <pipewire/pipewire.h>
#include <spa/param/param.h>

#include <charconv>
#include <optional>
#include <cstring>
#include <nlohmann/json.hpp>

#include "AudioSystem.h"
#include "HardwareDevice.h"
#include "ServerConnection.h"
#include "PipeWireLog.h"

namespace pelorin::sim::pw {

// The node's listener holds this address as its data pointer, so the Node stays on the heap and
// must outlive its hook. Until announce() succeeds, `link` is null and `device` unknown, while
// format, gain, mute and channel count gather what the params have told.
struct DeviceMirror::Node {
  DeviceMirror* owner = nullptr;
  std::uint32_t id = 0;
  PropertyMap props;
  pw_node* proxy = nullptr;
  spa_hook hook{};
  NodeFormat format;
  std::optional<float> gain;
  std::optional<bool> muted;
  std::uint32_t channelVolumes = 0;
  // Set when describeNode() fails and not cleared again: later properties are stored, but the node
  // gets no device until it is removed and added anew.
  bool refused = false;
  std::shared_ptr<MirroredDevice> link;  // once announced
  AudioObjectID device = kUnknownObject;
};

// Like Node, this is the data pointer of its own listener, so it stays in metadata_ until
// globalRemoved() has taken the hook out.
struct DeviceMirror::Metadata {
  DeviceMirror* owner = nullptr;
  std::string name;
  pw_metadata* proxy = nullptr;
  spa_hook hook{};
};

namespace {


// "{"name":"speakers"}" -> "speakers"; empty for anything else.
std::string nameInJson(const char* value) {
  if (!value) return {};
  // With exceptions off, broken JSON yields a discarded value, for which is_object() is false, so
  // it leaves by the same way as a wrong shape.
  const auto json = nlohmann::json::parse(value, nullptr, false);
  if (!json.is_object() || !json.contains("name") || !json["name"].is_string()) return {};
  return json["name"].get<std::string>();
}

// The whole text must be a number that fits 32 bits, else the result is 0: "48000" gives 48000,
// while "48000 Hz", "-1", "4294967296", an empty text and null give 0. Callers therefore cannot
// tell a real 0 from bad input.
std::uint32_t wholeNumber(const char* value) {
  std::uint32_t n = 0;
  if (!value) return 0;
  const char* end = value + std::strlen(value);
  const auto [ptr, error] = std::from_chars(value, end, n);
  return error == std::errc() && ptr == end ? n : 0;
}

}  // namespace

DeviceMirror::DeviceMirror(ServerConnection& connection, AudioSystem& system,
                           std::function<bool(const std::string&)> ownNode,
                           std::function<AudioObjectID(const std::string&)> ownDevice)
    : connection_(connection), system_(system), ownNode_(std::move(ownNode)), ownDevice_(std::move(ownDevice)) {}

DeviceMirror::~DeviceMirror() { clear(); }

void DeviceMirror::globalAdded(std::uint32_t id, const std::string& type, std::uint32_t, const PropertyMap& props) {
  if (type == PW_TYPE_INTERFACE_Node) {
    addNode(id, props);
  } else if (type == PW_TYPE_INTERFACE_Device) {
    // No proxy is bound for a Device object; its registry properties are kept so that
    // deviceProps() can join them to a node.
    devices_[id] = props;
  } else if (type == PW_TYPE_INTERFACE_Metadata) {
    const auto it = props.find(PW_KEY_METADATA_NAME);
    if (it != props.end() && (it->second == "default" || it->second == "settings")) addMetadata(id, it->second);
  }
}

// A sink or source is bound at once; it becomes a device when its proxy
// tells all its properties (the registry's copy leaves some out, such as
// its bus).
void DeviceMirror::addNode(std::uint32_t id, const PropertyMap& props) {
  const auto role = deviceRoleOf(props);
  if (!role) return;
  const auto nameIt = props.find(PW_KEY_NODE_NAME);
  // Mirroring a node that this program publishes would bring its own device back as a second one.
  if (nameIt != props.end() && ownNode_(nameIt->second)) return;
  auto node = std::make_unique<Node>();
  node->owner = this;
  node->id = id;
  node->props = props;
  node->proxy = static_cast<pw_node*>(pw_registry_bind(connection_.registry(), id, PW_TYPE_INTERFACE_Node,
                                                       PW_VERSION_NODE, 0));
  if (!node->proxy) {
    pipewireLog().error("node %u: no proxy", id);
    return;
  }
  // The listener keeps the raw Node pointer. Moving the unique_ptr into nodes_ below does not move
  // the Node itself, so the pointer stays good.
  pw_node_add_listener(node->proxy, &node->hook, &nodeEvents(), node.get());
  std::uint32_t params[] = {SPA_PARAM_Props, SPA_PARAM_Format, SPA_PARAM_EnumFormat};
  // A subscription sends the current params as well as later changes, so nodeParam() also learns
  // the state the node had before it was bound.
  pw_node_subscribe_params(node->proxy, params, 3);
  nodes_[id] = std::move(node);
}

// Creates the device from the properties and whatever params have come so far. The link gets the
// proxy before the device is added, and a refused node is marked so that nodeInfo() does not try
// again.
void DeviceMirror::announce(Node& node) {
  auto described = describeNode(node.props, deviceProps(node.props), node.format, clock_);
  if (!described) {
    pipewireLog().error("node %u refused: %s", node.id, described.error().c_str());
    node.refused = true;
    return;
  }
  const auto role = deviceRoleOf(node.props);
  node.link = std::make_shared<MirroredDevice>(connection_, described->uid, *role);
  node.link->setNode(node.proxy, node.channelVolumes);
  pipewireLog().info("%s device %s (%s), %u channels at %.0f Hz", *role == NodeRole::Output ? "output" : "input",
                     described->uid.c_str(), described->name.c_str(),
                     described->outputChannels + described->inputChannels, described->nominalSampleRate);
  node.device = system_.addServerDevice(std::move(*described), node.link);
  // Volume and mute may have been told before there was a device to take them; nodeParam() left
  // them in the Node, and they are applied here.
  if (const auto device = system_.hardwareDeviceShared(node.device)) {
    if (node.gain) device->setVolume(scalarFromGain(*node.gain));
    if (node.muted) device->setMuted(*node.muted);
  }
  // The default metadata may have named this node before it had a device, in which case the role
  // could not be resolved until now.
  resolveDefaults();
}

// The first call announces the device, and later ones only carry over a new name. Rate, volume and
// mute travel through nodeParam() instead.
void DeviceMirror::nodeInfo(Node& node, const PropertyMap& props) {
  node.props = props;
  if (node.refused) return;
  if (!node.link) {
    announce(node);
    return;
  }
  const auto device = system_.hardwareDeviceShared(node.device);
  if (!device) return;
  auto described = describeNode(props, deviceProps(props), node.format, clock_);
  if (!described) return;  // keeps what it had
  device->setName(described->name);
}

void DeviceMirror::nodeParam(Node& node, std::uint32_t paramId, const spa_pod* param) {
  // Null until the node is announced, so everything below stores into the Node first and touches
  // the device only if there is one.
  const auto device = system_.hardwareDeviceShared(node.device);
  if (paramId == SPA_PARAM_Props) {
    const NodeVolume volume = parseProps(param);
    // A Props param may carry only some of the values; those it lacks keep what was told before.
    if (volume.channelCount > 0) node.channelVolumes = volume.channelCount;
    if (volume.gain) node.gain = volume.gain;
    if (volume.muted) node.muted = volume.muted;
    if (node.link) node.link->setChannelVolumes(node.channelVolumes);
    if (device && volume.gain) device->setVolume(scalarFromGain(*volume.gain));
    if (device && volume.muted) device->setMuted(*volume.muted);
    return;
  }
  const NodeFormat format = parseAudioFormat(param);
  // A format the node runs at says its rate; its list of formats only
  // stands in while it never ran.
  if (paramId == SPA_PARAM_Format || node.format.rate == 0) {
    // With 48000 from the format list and then 44100 from the running format, the rate becomes
    // 44100, and a later list no longer changes it. A rate of 0 means the param named none and
    // passes without a log line.
    if (format.rate >= kMinRate && format.rate <= kMaxRate) node.format.rate = format.rate;
    else if (format.rate != 0) pipewireLog().error("node %u: rate %.0f refused", node.id, format.rate);
  }
  applyRate(node);
}

void DeviceMirror::applyRate(Node& node) {
  const auto device = system_.hardwareDeviceShared(node.device);
  if (!device) return;
  // A forced rate wins over the node's own, and the graph clock's rate serves while neither is
  // known. With a forced 96000 and a node at 44100 the device shows 96000; when the force goes
  // back to 0 it shows 44100 again.
  const double rate = forcedRate_ > 0 ? forcedRate_ : node.format.rate > 0 ? node.format.rate : clock_.rate;
  if (rate == device->nominalSampleRate()) return;
  device->setAvailableSampleRates({rate});
  device->setNominalSampleRate(rate);
}

void DeviceMirror::globalRemoved(std::uint32_t id) {
  if (auto it = nodes_.find(id); it != nodes_.end()) {
    // The Node leaves the map before anything else happens, so resolveDefaults() below can no
    // longer find it, while the local pointer keeps it alive to the end of this block.
    std::unique_ptr<Node> node = std::move(it->second);
    nodes_.erase(it);
    // The hook lives inside the Node, so it must be off the proxy's listener list before the Node
    // is freed.
    spa_hook_remove(&node->hook);
    pw_proxy_destroy(reinterpret_cast<pw_proxy*>(node->proxy));
    // A node that was never announced has no device to remove and cannot have held a default role.
    if (!node->link) return;
    node->link->setNode(nullptr, 0);
    pipewireLog().info("device %s removed", node->link->nodeName().c_str());
    system_.removeHardwareDevice(node->device);
    resolveDefaults();
    return;
  }
  devices_.erase(id);
  if (auto it = metadata_.find(id); it != metadata_.end()) {
    // `defaults_` only borrows from metadata_, so it is cleared before its object is erased;
    // requestDefault() then does nothing.
    if (it->second.get() == defaults_) defaults_ = nullptr;
    spa_hook_remove(&it->second->hook);
    pw_proxy_destroy(reinterpret_cast<pw_proxy*>(it->second->proxy));
    metadata_.erase(it);
  }
}

void DeviceMirror::clear() {
  // The IDs are copied first because globalRemoved() erases from the maps, which would break a
  // loop running over them.
  std::vector<std::uint32_t> ids;
  for (const auto& [id, node] : nodes_) ids.push_back(id);
  for (const auto& [id, metadata] : metadata_) ids.push_back(id);
  for (std::uint32_t id : ids) globalRemoved(id);
  devices_.clear();
  defaultSink_.clear();
  defaultSource_.clear();
}

// Returns a reference into devices_, or to one shared empty map when the node names no device or
// an unknown one. It holds only until that Device object is removed or replaced.
const PropertyMap& DeviceMirror::deviceProps(const PropertyMap& node) const {
  static const PropertyMap none;
  const auto it = node.find(PW_KEY_DEVICE_ID);
  if (it == node.end()) return none;
  const auto device = devices_.find(wholeNumber(it->second.c_str()));
  return device == devices_.end() ? none : device->second;
}

void DeviceMirror::addMetadata(std::uint32_t id, const std::string& name) {
  auto metadata = std::make_unique<Metadata>();
  metadata->owner = this;
  metadata->name = name;
  metadata->proxy = static_cast<pw_metadata*>(
      pw_registry_bind(connection_.registry(), id, PW_TYPE_INTERFACE_Metadata, PW_VERSION_METADATA, 0));
  if (!metadata->proxy) return;
  pw_metadata_add_listener(metadata->proxy, &metadata->hook, &metadataEvents(), metadata.get());
  // Only this object carries the default roles, so it is the one requestDefault() writes to.
  if (name == "default") defaults_ = metadata.get();
  metadata_[id] = std::move(metadata);
}

void DeviceMirror::metadataProperty(Metadata& metadata, const char* key, const char* value) {
  if (metadata.name == "settings") {
    settingsChanged(key, value);
    return;
  }
  // A null key means that all properties were cleared, so both names are dropped. A null value
  // clears just its own key, since nameInJson() returns an empty name for it.
  const bool all = key == nullptr;
  if (all || std::strcmp(key, "default.audio.sink") == 0) defaultSink_ = all ? std::string() : nameInJson(value);
  if (all || std::strcmp(key, "default.audio.source") == 0) defaultSource_ = all ? std::string() : nameInJson(value);
  resolveDefaults();
}

// Each value is checked before it is kept: a clock rate out of range is ignored, while a forced
// rate out of range counts as 0, which means not forced. Keys not listed here return before any
// device is touched.
void DeviceMirror::settingsChanged(const char* key, const char* value) {
  if (!key) return;
  const std::uint32_t n = wholeNumber(value);
  if (std::strcmp(key, "clock.rate") == 0 && n >= kMinRate && n <= kMaxRate) clock_.rate = n;
  else if (std::strcmp(key, "clock.force-rate") == 0) forcedRate_ = n >= kMinRate && n <= kMaxRate ? n : 0;
  else if (std::strcmp(key, "clock.quantum") == 0 && n > 0) clock_.quantum = n;
  else if (std::strcmp(key, "clock.force-quantum") == 0) forcedQuantum_ = n;
  else return;
  // A forced quantum wins over the clock's, and the result is held to the buffer sizes a device
  // may have. Forced 0 with a clock quantum of 1024 gives 1024, if that lies within the limits.
  const std::uint32_t quantum = std::clamp(forcedQuantum_ > 0 ? forcedQuantum_ : clock_.quantum,
                                           HardwareDeviceConfig::kMinBufferFrames, HardwareDeviceConfig::kMaxBufferFrames);
  for (auto& [id, node] : nodes_) {
    applyRate(*node);
    if (const auto device = system_.hardwareDeviceShared(node->device)) device->setBufferFrameSize(quantum);
  }
}

// Mirrored nodes are searched first, then the devices this program publishes. An empty name, or a
// node not announced yet, gives the unknown object.
AudioObjectID DeviceMirror::deviceNamed(const std::string& nodeName) const {
  if (nodeName.empty()) return kUnknownObject;
  for (const auto& [id, node] : nodes_)
    if (node->link && node->link->nodeName() == nodeName) return node->device;
  return ownDevice_(nodeName);
}

void DeviceMirror::resolveDefaults() {
  system_.serverDefaultChanged(scope::kOutput, deviceNamed(defaultSink_));
  system_.serverDefaultChanged(scope::kInput, deviceNamed(defaultSource_));
}

// Writes only the configured key. The system's role does not change here but when the server
// reports its new default through metadataProperty().
void DeviceMirror::requestDefault(FourCC direction, const std::string& nodeName) {
  pipewire::ThreadLoop::Lock lock(connection_.loop());
  if (!defaults_ || nodeName.empty()) return;
  const std::string value = nlohmann::json{{"name", nodeName}}.dump();
  const char* key = direction == scope::kOutput ? "default.configured.audio.sink" : "default.configured.audio.source";
  pw_metadata_set_property(defaults_->proxy, PW_ID_CORE, key, "Spa:String:JSON", value.c_str());
}

std::string DeviceMirror::nodeNameOf(AudioObjectID device) const {
  pipewire::ThreadLoop::Lock lock(connection_.loop());
  for (const auto& [id, node] : nodes_)
    if (node->link && node->device == device) return node->link->nodeName();
  return {};
}

// One static table serves all nodes, as the listener keeps a pointer to it; the data pointer tells
// which node an event belongs to.
const pw_node_events& DeviceMirror::nodeEvents() {
  static const pw_node_events events = [] {
    pw_node_events e{};
    e.version = PW_VERSION_NODE_EVENTS;
    e.info = [](void* data, const pw_node_info* info) {
      auto* node = static_cast<DeviceMirror::Node*>(data);
      // Info events also come for state and param changes, when the properties need not be looked
      // at again.
      if (info && (info->change_mask & PW_NODE_CHANGE_MASK_PROPS))
        node->owner->nodeInfo(*node, propertiesOf(info->props));
    };
    e.param = [](void* data, int, std::uint32_t id, std::uint32_t, std::uint32_t, const spa_pod* param) {
      auto* node = static_cast<DeviceMirror::Node*>(data);
      node->owner->nodeParam(*node, id, param);
    };
    return e;
  }();
  return events;
}

const pw_metadata_events& DeviceMirror::metadataEvents() {
  static const pw_metadata_events events = [] {
    pw_metadata_events e{};
    e.version = PW_VERSION_METADATA_EVENTS;
    e.property = [](void* data, std::uint32_t subject, const char* key, const char*, const char* value) -> int {
      auto* metadata = static_cast<DeviceMirror::Metadata*>(data);
      // Metadata can be attached to any object; the defaults and settings are those attached to
      // the core, so other subjects are ignored.
      if (subject == PW_ID_CORE) metadata->owner->metadataProperty(*metadata, key, value);
      return 0;
    };
    return e;
  }();
  return events;
}

}  // namespace pelorin::sim::pw
