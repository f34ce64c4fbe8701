#include "Lv2EffectUnit.h"

#include <lv2/atom/atom.h>

#include <algorithm>
#include <cmath>

namespace pelorin::units {
namespace {

constexpr std::size_t kAtomBufferBytes = 8192;

std::string portText(LilvNode* node) {
  std::string s = node ? lilv_node_as_string(node) : "";
  lilv_node_free(node);
  return s;
}

// How a control port wants to be shown: a switch, whole numbers, or a menu
// of its scale points.
void readControlKind(Lv2World& world, const LilvPlugin* plugin, const LilvPort* port, ParameterInfo& info) {
  const auto& u = world.uris();
  info.toggled = lilv_port_has_property(plugin, port, u.toggled);
  info.integer = lilv_port_has_property(plugin, port, u.integer);
  if (LilvScalePoints* points = lilv_port_get_scale_points(plugin, port)) {
    LILV_FOREACH(scale_points, it, points) {
      const LilvScalePoint* point = lilv_scale_points_get(points, it);
      const LilvNode* label = lilv_scale_point_get_label(point);
      info.valueNames.push_back({lilv_node_as_float(lilv_scale_point_get_value(point)),
                                 label ? lilv_node_as_string(label) : ""});
    }
    lilv_scale_points_free(points);
  }
  std::sort(info.valueNames.begin(), info.valueNames.end(),
            [](const ParameterValueName& a, const ParameterValueName& b) { return a.value < b.value; });
  info.enumeration = lilv_port_has_property(plugin, port, u.enumeration) && !info.valueNames.empty();
}

}  // namespace

struct Lv2EffectUnit::Instance {
  LilvInstance* handle = nullptr;
  std::vector<float> controls;                      // by port index
  std::vector<std::vector<float>> cv;               // by port index; CV ports only
  std::vector<std::vector<std::uint64_t>> atoms;    // by port index; atom ports only
};

std::expected<std::unique_ptr<Lv2EffectUnit>, Status> Lv2EffectUnit::create(std::shared_ptr<Lv2World> world,
                                                                            const std::string& uri) {
  if (!world) return std::unexpected(Status::componentNotFound);
  std::expected<std::vector<Port>, Status> ports;
  {
    auto guard = world->lock();
    const LilvPlugin* plugin = world->find(uri);
    if (!plugin) return std::unexpected(Status::componentNotFound);
    ports = readPorts(*world, plugin);
  }
  if (!ports) return std::unexpected(ports.error());
  return std::unique_ptr<Lv2EffectUnit>(new Lv2EffectUnit(std::move(world), uri, std::move(*ports)));
}

Lv2EffectUnit::Lv2EffectUnit(std::shared_ptr<Lv2World> world, std::string uri, std::vector<Port> ports)
    : world_(std::move(world)), uri_(std::move(uri)), ports_(std::move(ports)) {
  stereoPlugin_ = std::count_if(ports_.begin(), ports_.end(), [](const Port& p) { return p.kind == PortKind::audioIn; }) == 2;
  controlValues_ = std::make_unique<std::atomic<float>[]>(ports_.size());
  for (const Port& p : ports_) controlValues_[p.index].store(p.info.defaultValue);
}

Lv2EffectUnit::~Lv2EffectUnit() { uninitialize(); }

std::expected<std::vector<Lv2EffectUnit::Port>, Status> Lv2EffectUnit::readPorts(Lv2World& world,
                                                                                  const LilvPlugin* plugin) {
  const auto& u = world.uris();
  const std::uint32_t count = lilv_plugin_get_num_ports(plugin);
  std::vector<Port> ports(count);
  int audioIn = 0, audioOut = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    const LilvPort* port = lilv_plugin_get_port_by_index(plugin, i);
    Port& p = ports[i];
    p.index = i;
    const bool input = lilv_port_is_a(plugin, port, u.inputPort);
    const bool output = lilv_port_is_a(plugin, port, u.outputPort);
    if (lilv_port_is_a(plugin, port, u.audioPort) && (input || output)) {
      p.kind = input ? PortKind::audioIn : PortKind::audioOut;
      ++(input ? audioIn : audioOut);
    } else if (lilv_port_is_a(plugin, port, u.controlPort) && (input || output)) {
      p.kind = input ? PortKind::controlIn : PortKind::controlOut;
      p.info.id = i;
      p.info.symbol = lilv_node_as_string(lilv_port_get_symbol(plugin, port));
      p.info.name = portText(lilv_port_get_name(plugin, port));
      LilvNode *def = nullptr, *min = nullptr, *max = nullptr;
      lilv_port_get_range(plugin, port, &def, &min, &max);
      p.info.minimum = min ? lilv_node_as_float(min) : -INFINITY;
      p.info.maximum = max ? lilv_node_as_float(max) : INFINITY;
      if (p.info.minimum > p.info.maximum) std::swap(p.info.minimum, p.info.maximum);
      p.info.defaultValue = def ? lilv_node_as_float(def) : (min ? p.info.minimum : 0.0f);
      for (LilvNode* n : {def, min, max}) lilv_node_free(n);
      readControlKind(world, plugin, port, p.info);
    } else if (lilv_port_is_a(plugin, port, u.atomPort) && (input || output)) {
      p.kind = input ? PortKind::atomIn : PortKind::atomOut;
    } else if (lilv_port_is_a(plugin, port, u.cvPort) && (input || output)) {
      p.kind = input ? PortKind::cvIn : PortKind::cvOut;
    } else if (!lilv_port_has_property(plugin, port, u.connectionOptional)) {
      return std::unexpected(Status::instantiationFailed);  // a port this host cannot feed
    }
  }
  const bool stereo = audioIn == 2 && audioOut == 2, mono = audioIn == 1 && audioOut == 1;
  if (!stereo && !mono) return std::unexpected(Status::instantiationFailed);
  return ports;
}

const Lv2EffectUnit::Port* Lv2EffectUnit::controlInput(ParameterId id) const {
  if (id >= ports_.size() || ports_[id].kind != PortKind::controlIn) return nullptr;
  return &ports_[id];
}

std::vector<ParameterInfo> Lv2EffectUnit::parameters() const {
  std::vector<ParameterInfo> list;
  for (const Port& p : ports_)
    if (p.kind == PortKind::controlIn) list.push_back(p.info);
  return list;
}

Status Lv2EffectUnit::setParameter(ParameterId id, Scope scope, std::uint32_t element, float value, std::uint32_t) {
  const Port* port = controlInput(id);
  if (!port || scope != Scope::global || element != 0 || std::isnan(value)) return Status::invalidParameter;
  controlValues_[id].store(std::clamp(value, port->info.minimum, port->info.maximum), std::memory_order_relaxed);
  return Status::ok;
}

std::expected<float, Status> Lv2EffectUnit::parameter(ParameterId id) const {
  if (!controlInput(id)) return std::unexpected(Status::invalidParameter);
  return controlValues_[id].load(std::memory_order_relaxed);
}

Status Lv2EffectUnit::allocate() {
  if (stereoPlugin_ && channels() != 2) return Status::formatNotSupported;
  features_ = std::make_unique<Lv2Features>(static_cast<std::int32_t>(maximumFramesPerSlice()));
  sequenceUrid_ = Lv2Features::map(LV2_ATOM__Sequence);  // mapping locks: never on the render thread
  chunkUrid_ = Lv2Features::map(LV2_ATOM__Chunk);
  const std::size_t count = stereoPlugin_ ? 1 : channels();
  auto guard = world_->lock();
  const LilvPlugin* plugin = world_->find(uri_);
  if (!plugin) return Status::initializationFailed;
  LilvNodes* required = lilv_plugin_get_required_features(plugin);
  bool supported = true;
  LILV_FOREACH(nodes, it, required) supported &= Lv2Features::supports(lilv_node_as_uri(lilv_nodes_get(required, it)));
  lilv_nodes_free(required);
  if (!supported) return Status::initializationFailed;

  for (std::size_t k = 0; k < count; ++k) {
    auto instance = std::make_unique<Instance>();
    instance->handle = lilv_plugin_instantiate(plugin, outputFormat().sampleRate, features_->list());
    if (!instance->handle) {
      guard.unlock();
      deallocate();
      return Status::initializationFailed;
    }
    connectStatic(*instance);
    lilv_instance_activate(instance->handle);
    instances_.push_back(std::move(instance));
  }
  return Status::ok;
}

void Lv2EffectUnit::connectStatic(Instance& instance) {
  instance.controls.assign(ports_.size(), 0.0f);
  instance.cv.resize(ports_.size());
  instance.atoms.resize(ports_.size());
  for (const Port& p : ports_) {
    void* location = nullptr;
    switch (p.kind) {
      case PortKind::controlIn:
      case PortKind::controlOut:
        instance.controls[p.index] = p.info.defaultValue;
        location = &instance.controls[p.index];
        break;
      case PortKind::cvIn:
      case PortKind::cvOut:
        instance.cv[p.index].assign(maximumFramesPerSlice(), 0.0f);
        location = instance.cv[p.index].data();
        break;
      case PortKind::atomIn:
      case PortKind::atomOut:
        instance.atoms[p.index].assign(kAtomBufferBytes / sizeof(std::uint64_t), 0);
        location = instance.atoms[p.index].data();
        break;
      default:
        break;  // audio ports are connected at every render; optional ones stay unconnected
    }
    lilv_instance_connect_port(instance.handle, p.index, location);
  }
}

void Lv2EffectUnit::deallocate() {
  for (auto& instance : instances_) {
    lilv_instance_deactivate(instance->handle);
    lilv_instance_free(instance->handle);
  }
  instances_.clear();
  features_.reset();
}

void Lv2EffectUnit::runInstance(Instance& instance, const float* const* in, float* const* out,
                                std::uint32_t frames) noexcept {
  int nextIn = 0, nextOut = 0;
  for (const Port& p : ports_) {
    switch (p.kind) {
      case PortKind::audioIn:
        lilv_instance_connect_port(instance.handle, p.index, const_cast<float*>(in[nextIn++]));
        break;
      case PortKind::audioOut:
        lilv_instance_connect_port(instance.handle, p.index, out[nextOut++]);
        break;
      case PortKind::controlIn:
        instance.controls[p.index] = controlValues_[p.index].load(std::memory_order_relaxed);
        break;
      case PortKind::atomIn:
      case PortKind::atomOut: {
        auto* atom = reinterpret_cast<LV2_Atom_Sequence*>(instance.atoms[p.index].data());
        const bool input = p.kind == PortKind::atomIn;
        atom->atom.size = input ? sizeof(LV2_Atom_Sequence_Body) : kAtomBufferBytes - sizeof(LV2_Atom);
        atom->atom.type = input ? sequenceUrid_ : chunkUrid_;
        atom->body = {0, 0};
        break;
      }
      default:
        break;
    }
  }
  lilv_instance_run(instance.handle, frames);
}

Status Lv2EffectUnit::process(const float* const* input, float* const* output, std::uint32_t frames,
                            const AudioTimeStamp&) noexcept {
  if (frames == 0) return Status::ok;
  if (stereoPlugin_) {
    runInstance(*instances_[0], input, output, frames);
    return Status::ok;
  }
  for (std::size_t c = 0; c < instances_.size(); ++c) runInstance(*instances_[c], input + c, output + c, frames);
  return Status::ok;
}

}  // namespace pelorin::units
