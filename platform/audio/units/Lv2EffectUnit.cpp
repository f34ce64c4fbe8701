/*
 * Runs an LV2 plug-in through lilv as one or more instances whose ports are wired to buffers this
 * unit owns. create() reads the ports under the world's lock, allocate() makes and activates the
 * instances, and process() hands them the channels their layout calls for. Parameter calls work on
 * the atomics in controlValues_, and runInstance() copies these into an instance's own control
 * slots before each run, so a value cannot change under a running plug-in. Audio ports are
 * connected again for every run; the others are connected once, to vectors that must keep their
 * storage while the instance lives.
 */
#include "Lv2EffectUnit.h"

#include <lv2/atom/atom.h>

#include <algorithm>
#include <cmath>

namespace pelorin::units {
namespace {

// Counts the atom header too. The buffers are vectors of 64-bit words, 8192 / 8 = 1024 of them,
// which gives the sequences their 8-byte alignment.
constexpr std::size_t kAtomBufferBytes = 8192;

}  // namespace

// The plug-in holds raw pointers into these vectors, so none may be resized once connectStatic()
// has run. Each instance has its own set, which keeps the per-channel copies of a mono plug-in
// from writing over each other's outputs.
struct Lv2EffectUnit::Instance {
  LilvInstance* handle = nullptr;
  std::vector<float> controls;                      // by port index
  std::vector<std::vector<float>> cv;               // by port index; CV ports only
  std::vector<std::vector<std::uint64_t>> atoms;    // by port index; atom ports only
};

std::expected<std::unique_ptr<Lv2EffectUnit>, Status> Lv2EffectUnit::create(std::shared_ptr<Lv2World> world,
                                                                            const std::string& uri) {
  if (!world) return std::unexpected(Status::componentNotFound);
  std::expected<Lv2PluginDescription, Status> description;
  {
    // The guard covers both the lookup and the reading of the ports, and ends with this block,
    // before the world pointer is moved into the new unit.
    auto guard = world->lock();
    const LilvPlugin* plugin = world->find(uri);
    if (!plugin) return std::unexpected(Status::componentNotFound);
    description = describeLv2Plugin(*world, plugin);
  }
  if (!description) return std::unexpected(description.error());
  return std::unique_ptr<Lv2EffectUnit>(new Lv2EffectUnit(std::move(world), uri, std::move(*description)));
}

Lv2EffectUnit::Lv2EffectUnit(std::shared_ptr<Lv2World> world, std::string uri, Lv2PluginDescription description)
    : world_(std::move(world)), uri_(std::move(uri)), description_(std::move(description)) {
  // One slot for every port, not only the controls, so a port index serves directly as a
  // subscript; the slots of other kinds are not read.
  controlValues_ = std::make_unique<std::atomic<float>[]>(description_.ports.size());
  for (const Lv2Port& p : description_.ports)
    controlValues_[p.index].store(lv2ParameterAt(p, outputFormat().sampleRate).defaultValue);
}

// Must be called here and not left to the base destructor: by then virtual calls would no longer
// reach this class's deallocate().
Lv2EffectUnit::~Lv2EffectUnit() { uninitialize(); }

// Gives null for an id past the last port and for a port that is not a control input. Subscripting
// by id relies on ports[i].index being i, as describeLv2Plugin() sets it.
const Lv2Port* Lv2EffectUnit::controlInput(ParameterId id) const {
  const auto& ports = description_.ports;
  if (id >= ports.size() || ports[id].kind != Lv2PortKind::controlIn) return nullptr;
  return &ports[id];
}

std::vector<ParameterInfo> Lv2EffectUnit::parameters() const {
  std::vector<ParameterInfo> list;
  for (const Lv2Port& p : description_.ports)
    if (p.kind == Lv2PortKind::controlIn) list.push_back(lv2ParameterAt(p, outputFormat().sampleRate));
  return list;
}

// The buffer offset is ignored: a new value takes effect from the next run. NaN has to be refused
// up front, because std::clamp would let it through.
Status Lv2EffectUnit::setParameter(ParameterId id, Scope scope, std::uint32_t element, float value, std::uint32_t) {
  const Lv2Port* port = controlInput(id);
  if (!port || scope != Scope::global || element != 0 || std::isnan(value)) return Status::invalidParameter;
  const ParameterInfo info = lv2ParameterAt(*port, outputFormat().sampleRate);
  // Relaxed order is enough, since each value stands alone and publishes no other data.
  controlValues_[id].store(std::clamp(value, info.minimum, info.maximum), std::memory_order_relaxed);
  return Status::ok;
}

std::expected<float, Status> Lv2EffectUnit::parameter(ParameterId id) const {
  if (!controlInput(id)) return std::unexpected(Status::invalidParameter);
  return controlValues_[id].load(std::memory_order_relaxed);
}

void Lv2EffectUnit::sampleRateChanged(double from, double to) {
  for (const Lv2Port& p : description_.ports) {
    if (p.kind != Lv2PortKind::controlIn || !p.rateRelative) continue;
    // With a default of 0.25 and a maximum of 0.5, going from 48000 to 32000 Hz turns an untouched
    // 12000 into 8000, while a chosen 20000 is cut to the new maximum, 16000.
    const ParameterInfo before = lv2ParameterAt(p, from), after = lv2ParameterAt(p, to);
    std::atomic<float>& value = controlValues_[p.index];
    const float v = value.load(std::memory_order_relaxed);
    // Exact float comparison works because the stored default came from the same calculation at
    // the old rate. A value set by hand to exactly the default follows it too.
    value.store(v == before.defaultValue ? after.defaultValue : std::clamp(v, after.minimum, after.maximum),
                std::memory_order_relaxed);
  }
}

Status Lv2EffectUnit::allocate() {
  const Lv2AudioLayout layout = description_.layout;
  if (layout == Lv2AudioLayout::stereo && channels() != 2) return Status::formatNotSupported;
  features_ = std::make_unique<Lv2Features>(static_cast<std::int32_t>(maximumFramesPerSlice()));
  sequenceUrid_ = Lv2Features::map(LV2_ATOM__Sequence);  // mapping locks: never on the render thread
  chunkUrid_ = Lv2Features::map(LV2_ATOM__Chunk);
  if (layout == Lv2AudioLayout::monoToStereo) {
    mixedInput_.assign(maximumFramesPerSlice(), 0.0f);
    spareOutput_.assign(maximumFramesPerSlice(), 0.0f);
  }
  // A mono plug-in gets an instance per channel; the other layouts take both channels through a
  // single one.
  const std::size_t count = layout == Lv2AudioLayout::mono ? channels() : 1;
  auto guard = world_->lock();
  const LilvPlugin* plugin = world_->find(uri_);
  if (!plugin) return Status::initializationFailed;
  for (std::size_t k = 0; k < count; ++k) {
    auto instance = std::make_unique<Instance>();
    instance->handle = lilv_plugin_instantiate(plugin, outputFormat().sampleRate, features_->list());
    // The failed instance is not yet in instances_, so deallocate() deactivates and frees only
    // those that were activated.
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
  const auto& ports = description_.ports;
  instance.controls.assign(ports.size(), 0.0f);
  instance.cv.resize(ports.size());
  instance.atoms.resize(ports.size());
  for (const Lv2Port& p : ports) {
    void* location = nullptr;
    switch (p.kind) {
      case Lv2PortKind::controlIn:
        instance.controls[p.index] = controlValues_[p.index].load(std::memory_order_relaxed);
        location = &instance.controls[p.index];
        break;
      case Lv2PortKind::controlOut:
        location = &instance.controls[p.index];
        break;
      case Lv2PortKind::cvIn:
      case Lv2PortKind::cvOut:
        instance.cv[p.index].assign(maximumFramesPerSlice(), 0.0f);
        location = instance.cv[p.index].data();
        break;
      case Lv2PortKind::atomIn:
      case Lv2PortKind::atomOut:
        instance.atoms[p.index].assign(kAtomBufferBytes / sizeof(std::uint64_t), 0);
        location = instance.atoms[p.index].data();
        break;
      default:
        break;  // audio ports are connected at every render; optional ones stay unconnected
    }
    // Audio ports and optional ports of unknown type get a null location here; runInstance()
    // replaces it for the audio ports.
    lilv_instance_connect_port(instance.handle, p.index, location);
  }
}

// The handles go first, while the port buffers and the feature list they were given still exist.
// With no instances the loop does nothing.
void Lv2EffectUnit::deallocate() {
  for (auto& instance : instances_) {
    lilv_instance_deactivate(instance->handle);
    lilv_instance_free(instance->handle);
  }
  instances_.clear();
  features_.reset();
  mixedInput_ = {};
  spareOutput_ = {};
}

void Lv2EffectUnit::runInstance(Instance& instance, const float* const* in, float* const* out,
                                std::uint32_t frames) noexcept {
  // Audio ports are matched to channels by their order among the ports, whatever other kinds lie
  // between them: the first audio input takes in[0], the second in[1].
  int nextIn = 0, nextOut = 0;
  for (const Lv2Port& p : description_.ports) {
    switch (p.kind) {
      case Lv2PortKind::audioIn:
        lilv_instance_connect_port(instance.handle, p.index, const_cast<float*>(in[nextIn++]));
        break;
      case Lv2PortKind::audioOut:
        lilv_instance_connect_port(instance.handle, p.index, out[nextOut++]);
        break;
      case Lv2PortKind::controlIn:
        instance.controls[p.index] = controlValues_[p.index].load(std::memory_order_relaxed);
        break;
      case Lv2PortKind::atomIn:
      case Lv2PortKind::atomOut: {
        auto* atom = reinterpret_cast<LV2_Atom_Sequence*>(instance.atoms[p.index].data());
        const bool input = p.kind == Lv2PortKind::atomIn;
        // Rewritten before each run, because the plug-in overwrites the header of an output. An
        // input of just the body's size holds no events; an output announces its room as a chunk,
        // 8192 - 8 = 8184 bytes.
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
  switch (description_.layout) {
    case Lv2AudioLayout::stereo:
      runInstance(*instances_[0], input, output, frames);
      break;
    case Lv2AudioLayout::mono:
      // Shifting the channel arrays by c makes channel c the entry 0 that a one-input, one-output
      // instance reads and writes.
      for (std::size_t c = 0; c < instances_.size(); ++c) runInstance(*instances_[c], input + c, output + c, frames);
      break;
    case Lv2AudioLayout::monoToStereo: {
      // The one input hears both channels; a one-channel unit keeps the first output.
      float* mixed = mixedInput_.data();
      if (channels() == 2) {
        // Halving the sum keeps two full-scale channels at full scale: 0.5 * (1 + 1) = 1. The
        // buffer holds maximumFramesPerSlice() samples, so frames must not exceed that.
        for (std::uint32_t i = 0; i < frames; ++i) mixed[i] = 0.5f * (input[0][i] + input[1][i]);
      } else {
        std::copy_n(input[0], frames, mixed);
      }
      const float* in[1] = {mixed};
      float* out[2] = {output[0], channels() == 2 ? output[1] : spareOutput_.data()};
      runInstance(*instances_[0], in, out, frames);
      break;
    }
  }
  // Another maker's code: a sample that is not a number (some plug-ins give
  // one now and then from memory they never set) would stay in the state of
  // every filter and reverb after this unit and silence the chain for good.
  for (std::uint32_t c = 0; c < channels(); ++c) {
    for (std::uint32_t i = 0; i < frames; ++i) {
      // Catches infinities as well as NaN.
      if (!std::isfinite(output[c][i])) output[c][i] = 0.0f;
    }
  }
  return Status::ok;
}

}  // namespace pelorin::units
