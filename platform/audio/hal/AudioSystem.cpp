/*
 * Routes property calls through an object table to the object that owns the id, and keeps devices
 * and default roles consistent around it. Devices come from the configuration, a real server or
 * plug-ins; when they come or go, devicesChanged() repairs the roles, notifies listeners on the
 * system object and retargets applications. mutex_ guards the hardware map, the roles and the
 * components, and is released before notifications go out.
 */
#include "AudioSystem.h"

#include <algorithm>
#include <cstring>

#include "CFCore.h"
#include "MemorySink.h"
#include "NullSink.h"
#include "SystemObject.h"
#include "WavFileSink.h"
#include "log/Logger.h"

namespace pelorin::sim {

namespace {

std::shared_ptr<OutputSink> makeSink(const HardwareDeviceConfig& config) {
  // An input-only device gets no sink, unlike the Null kind, which gets a NullSink.
  if (config.outputChannels == 0) return nullptr;
  switch (config.sink.kind) {
    case HardwareDeviceConfig::Sink::Kind::WavFile:
      return std::make_shared<WavFileSink>(config.sink.path);
    case HardwareDeviceConfig::Sink::Kind::Memory:
      return std::make_shared<MemorySink>(config.sink.memoryFrames, config.outputChannels);
    case HardwareDeviceConfig::Sink::Kind::Null:
      break;
  }
  return std::make_shared<NullSink>();
}

}  // namespace

AudioSystem::AudioSystem(Options options)
    : clock_(options.clock ? *options.clock : RealAudioClock::shared()),
      components_{component::kHALOutput},
      server_(std::move(options.server)) {
  // Registered before any device is added, because devicesChanged() announces each addition on
  // kSystemObject.
  table_.setSystemObject(std::make_shared<SystemObject>(*this));
  if (server_) {
    // attach() expects the plug-in host to exist, so the plug-ins start first.
    if (!options.pluginFolder.empty()) startPlugins(options.pluginFolder, {});
    server_->attach(*this);
    return;
  }
  for (auto& device : options.hardware.devices) addHardwareDevice(std::move(device));
  const auto& hw = options.hardware;
  // Adding the devices has already given each role to the first device with buffers in that
  // direction; an empty or unknown UID keeps that choice. With speakers listed before a headset,
  // the speakers hold the output role until a UID naming the headset replaces them here.
  if (!hw.defaultOutputUID.empty())
    if (auto* d = hardwareDeviceByUID(hw.defaultOutputUID)) defaultOutput_ = d->id();
  if (!hw.defaultInputUID.empty())
    if (auto* d = hardwareDeviceByUID(hw.defaultInputUID)) defaultInput_ = d->id();
  if (!options.pluginFolder.empty()) startPlugins(options.pluginFolder, hw.applications);
}

// An empty variable counts as unset. With XDG_DATA_HOME empty and HOME=/home/me the result is
// /home/me/.local/share/Pelorin/system.
std::filesystem::path AudioSystem::defaultSystemRoot() {
  const char* data = std::getenv("XDG_DATA_HOME");
  std::filesystem::path base;
  if (data && *data) {
    base = data;
  } else {
    const char* home = std::getenv("HOME");
    base = std::filesystem::path(home && *home ? home : "/tmp") / ".local" / "share";
  }
  return base / "Pelorin" / "system";
}

void AudioSystem::startPlugins(const std::filesystem::path& folder,
                               const std::vector<SimulatedApplicationConfig>& apps) {
  host_ = std::make_unique<PluginHost>(PluginHost::Options{folder, &clock_});
  bridge_ = std::make_unique<PluginBridge>(table_, *host_, [this](DriversEvent event) {
    if (event == DriversEvent::WillUnload) apps_->forgetClients();
    devicesChanged();
  });
  apps_ = std::make_unique<SimulatedApplications>(*host_, *bridge_,
                                                  [this](const std::string& uid) { return deviceForUID(uid); });
  // Loading waits until bridge_ and apps_ are set, because the bridge's callback dereferences
  // apps_ when drivers are about to unload.
  host_->load();  // failures are logged by the host
  const log::Logger log("AudioSystem");
  for (const auto& app : apps)
    if (auto played = apps_->play(app); !played) log.error("Simulated application not started: %s", played.error().c_str());
}

std::vector<LoadFailure> AudioSystem::restartAudioServer() {
  if (!host_) return {};
  return host_->restart();
}

std::expected<std::shared_ptr<SimulatedPlayer>, std::string> AudioSystem::playApplication(
    const SimulatedApplicationConfig& config) {
  if (!apps_) return std::unexpected("no plug-in host: applications play only to plug-in devices");
  return apps_->play(config);
}

// An empty UID stands for the default output. A device that fails to answer, perhaps because it
// has just left, is skipped.
AudioObjectID AudioSystem::deviceForUID(const std::string& uid) const {
  if (uid.empty()) return defaultOutputDevice();
  for (AudioObjectID device : devices()) {
    cf::StringRef ref = nullptr;
    std::uint32_t size = sizeof ref;
    if (getPropertyData(device, {selector::kDeviceUID, scope::kGlobal, kMainElement}, size, &ref) != status::kOk)
      continue;
    const bool same = cf::stringView(ref) == uid;
    cf::release(ref);
    if (same) return device;
  }
  return kUnknownObject;
}

AudioSystem::~AudioSystem() {
  // The server is detached first so that it cannot call into members being destroyed. The rest go
  // in reverse order of creation, since apps_ was built on the bridge and the host.
  if (server_) server_->detach();
  apps_.reset();
  bridge_.reset();
  host_.reset();
  std::map<AudioObjectID, std::shared_ptr<HardwareDevice>> hardware;
  {
    std::lock_guard lock(mutex_);
    // Swapped out so that unregister() runs without mutex_ held, while the local map keeps the
    // devices alive.
    hardware.swap(hardware_);
  }
  for (auto& [id, device] : hardware) device->unregister();
}

// Here and in the four property calls below, the shared pointer from find() keeps the object alive
// during the call even if another thread removes it. An unknown id gives false here and kBadObject
// there, with output arguments left untouched.
bool AudioSystem::hasProperty(AudioObjectID object, const PropertyAddress& address) const {
  const auto o = table_.find(object);
  return o && o->hasProperty(address);
}

Status AudioSystem::isPropertySettable(AudioObjectID object, const PropertyAddress& address, bool& settable) const {
  const auto o = table_.find(object);
  return o ? o->isPropertySettable(address, settable) : status::kBadObject;
}

Status AudioSystem::getPropertyDataSize(AudioObjectID object, const PropertyAddress& address, std::uint32_t& size,
                                        Qualifier qualifier) const {
  const auto o = table_.find(object);
  return o ? o->getPropertyDataSize(address, qualifier, size) : status::kBadObject;
}

Status AudioSystem::getPropertyData(AudioObjectID object, const PropertyAddress& address, std::uint32_t& ioSize,
                                    void* data, Qualifier qualifier) const {
  const auto o = table_.find(object);
  return o ? o->getPropertyData(address, qualifier, ioSize, data) : status::kBadObject;
}

Status AudioSystem::setPropertyData(AudioObjectID object, const PropertyAddress& address, std::uint32_t size,
                                    const void* data, Qualifier qualifier) {
  const auto o = table_.find(object);
  return o ? o->setPropertyData(address, qualifier, size, data) : status::kBadObject;
}

Status AudioSystem::addPropertyListener(AudioObjectID object, const PropertyAddress& address, MainQueue& queue,
                                        AudioObjectTable::ListenerRef listener) {
  return table_.addListener(object, address, queue, std::move(listener));
}

Status AudioSystem::removePropertyListener(AudioObjectID object, const PropertyAddress& address,
                                           const AudioObjectTable::ListenerRef& listener) {
  return table_.removeListener(object, address, listener);
}

bool AudioSystem::hasComponent(const AudioComponentDescription& description) const {
  std::lock_guard lock(mutex_);
  return std::find(components_.begin(), components_.end(), description) != components_.end();
}

void AudioSystem::removeComponent(const AudioComponentDescription& description) {
  std::lock_guard lock(mutex_);
  std::erase(components_, description);
}

std::expected<std::unique_ptr<OutputUnit>, Status> AudioSystem::newOutputUnit(
    const AudioComponentDescription& description) {
  if (description != component::kHALOutput || !hasComponent(description))
    return std::unexpected(status::kUnsupportedOperation);
  return std::make_unique<OutputUnit>(*this);
}

std::expected<std::unique_ptr<InputUnit>, Status> AudioSystem::newInputUnit(
    const AudioComponentDescription& description) {
  if (description != component::kHALOutput || !hasComponent(description))
    return std::unexpected(status::kUnsupportedOperation);
  return std::make_unique<InputUnit>(*this);
}

AudioObjectID AudioSystem::defaultOutputDevice() const {
  std::lock_guard lock(mutex_);
  return defaultOutput_;
}

AudioObjectID AudioSystem::defaultInputDevice() const {
  std::lock_guard lock(mutex_);
  return defaultInput_;
}

// Read from the object table rather than hardware_, which does not hold plug-in devices.
std::vector<AudioObjectID> AudioSystem::devices() const { return table_.objectsOfClass(objectclass::kDevice); }

// Counts buffers, not channels: a single interleaved stereo buffer gives 1. The list varies in
// length, so its size is asked first; a failure or an answer under four bytes gives 0.
std::uint32_t AudioSystem::streamBufferCount(AudioObjectID device, FourCC scope) const {
  const PropertyAddress address{selector::kStreamConfiguration, scope, kMainElement};
  std::uint32_t size = 0;
  if (getPropertyDataSize(device, address, size) != status::kOk || size < 4) return 0;
  std::vector<std::byte> bytes(size);
  if (getPropertyData(device, address, size, bytes.data()) != status::kOk || size < 4) return 0;
  std::uint32_t buffers = 0;
  std::memcpy(&buffers, bytes.data(), 4);
  return buffers;
}

// Checks the value's size, then that the device exists, then that it has buffers in the role's
// direction, each with its own status.
Status AudioSystem::setDefaultDevice(FourCC role, std::uint32_t size, const void* data) {
  const auto device = readValue<AudioObjectID>(size, data);
  if (!device) return status::kBadPropertySize;
  const auto all = devices();
  if (std::find(all.begin(), all.end(), *device) == all.end()) return status::kBadDevice;
  const bool output = role == selector::kDefaultOutput;
  if (streamBufferCount(*device, output ? scope::kOutput : scope::kInput) == 0) return status::kIllegalOperation;
  {
    // The lock covers only the comparison and the store: retargeting can resolve devices through
    // deviceForUID(), which may take mutex_ again, and std::mutex is not recursive.
    std::lock_guard lock(mutex_);
    AudioObjectID& current = output ? defaultOutput_ : defaultInput_;
    if (current == *device) return status::kOk;
    current = *device;
  }
  std::vector<PropertyAddress> changed{{role, scope::kGlobal, kMainElement}};
  // The system output role has no field of its own here, so it is announced together with the
  // output role.
  if (output) changed.push_back({selector::kDefaultSystemOutput, scope::kGlobal, kMainElement});
  table_.notify(kSystemObject, changed);
  if (apps_ && output) apps_->retarget();  // applications follow the default output
  if (server_) server_->requestDefault(output ? scope::kOutput : scope::kInput, *device);
  return status::kOk;
}

void AudioSystem::serverDefaultChanged(FourCC direction, AudioObjectID device) {
  const bool output = direction == scope::kOutput;
  {
    std::lock_guard lock(mutex_);
    AudioObjectID& current = output ? defaultOutput_ : defaultInput_;
    // Ends the round trip when the server confirms a device that setDefaultDevice() has already
    // stored. A real change is not requested from the server again.
    if (current == device) return;
    current = device;
  }
  std::vector<PropertyAddress> changed{{output ? selector::kDefaultOutput : selector::kDefaultInput, scope::kGlobal,
                                        kMainElement}};
  if (output) changed.push_back({selector::kDefaultSystemOutput, scope::kGlobal, kMainElement});
  table_.notify(kSystemObject, changed);
}

// Appends role changes to `changed` for the caller to announce. Call it without mutex_ held, since
// the default getters lock it.
void AudioSystem::repairRoles(std::vector<PropertyAddress>& changed) {
  // A role held by a device that went away moves to the first device that
  // can take it, as the platform does when a device is unplugged.
  const auto all = devices();
  auto firstWith = [&](FourCC scope) {
    for (AudioObjectID d : all)
      if (streamBufferCount(d, scope) > 0) return d;
    return kUnknownObject;
  };
  const AudioObjectID output = defaultOutputDevice();
  const AudioObjectID input = defaultInputDevice();
  // A role held by no device counts as gone too, so the first suitable device added to an empty
  // system takes it.
  const bool outputGone = output == kUnknownObject || std::find(all.begin(), all.end(), output) == all.end();
  const bool inputGone = input == kUnknownObject || std::find(all.begin(), all.end(), input) == all.end();
  // A real server chooses the next default itself and says so; until then
  // the role is held by no device.
  const AudioObjectID newOutput = outputGone ? (server_ ? kUnknownObject : firstWith(scope::kOutput)) : output;
  const AudioObjectID newInput = inputGone ? (server_ ? kUnknownObject : firstWith(scope::kInput)) : input;
  // Locked only now, because the lookups above lock mutex_ and query device objects. If output
  // device 40 left and 44 is the first with output buffers, 44 is stored and two addresses are
  // appended.
  std::lock_guard lock(mutex_);
  if (newOutput != defaultOutput_) {
    defaultOutput_ = newOutput;
    changed.push_back({selector::kDefaultOutput, scope::kGlobal, kMainElement});
    changed.push_back({selector::kDefaultSystemOutput, scope::kGlobal, kMainElement});
  }
  if (newInput != defaultInput_) {
    defaultInput_ = newInput;
    changed.push_back({selector::kDefaultInput, scope::kGlobal, kMainElement});
  }
}

// Call this after the table has gained or lost devices. Roles are repaired before the notification
// so that list and role changes go out together and applications retarget to the new default.
void AudioSystem::devicesChanged() {
  std::vector<PropertyAddress> changed{{selector::kDeviceList, scope::kGlobal, kMainElement}};
  repairRoles(changed);
  table_.notify(kSystemObject, changed);
  if (apps_) apps_->retarget();
}

// The clock's count is asked of the class, so it is not tied to clock_.
std::size_t AudioSystem::blocksLetGo() const {
  return RealAudioClock::threadsLetGo() + (server_ ? server_->cyclesLetGo() : 0);
}

AudioObjectID AudioSystem::addServerDevice(HardwareDeviceConfig config, std::shared_ptr<ServerDevice> server) {
  auto device = HardwareDevice::create(std::move(config), table_, nullptr, std::move(server));
  const AudioObjectID id = device->id();
  {
    std::lock_guard lock(mutex_);
    hardware_[id] = std::move(device);
  }
  devicesChanged();
  return id;
}

HardwareDevice& AudioSystem::addHardwareDevice(HardwareDeviceConfig config) {
  // Made before create(), because the config is moved into that call.
  auto sink = makeSink(config);
  auto device = HardwareDevice::create(std::move(config), table_, std::move(sink));
  // The caller gets no ownership: the reference must not be used after the device is removed.
  HardwareDevice& ref = *device;
  {
    std::lock_guard lock(mutex_);
    hardware_[device->id()] = std::move(device);
  }
  devicesChanged();
  return ref;
}

void AudioSystem::removeHardwareDevice(AudioObjectID device) {
  std::shared_ptr<HardwareDevice> removed;
  {
    std::lock_guard lock(mutex_);
    const auto it = hardware_.find(device);
    if (it == hardware_.end()) return;
    removed = std::move(it->second);
    hardware_.erase(it);
  }
  removed->setAlive(false);
  removed->unregister();
  // Comes last, because repairRoles() judges a device gone by its absence from devices(); while
  // still listed, it would keep its role.
  devicesChanged();
}

// The pointer does not own the device; hardwareDeviceShared() suits callers that may outlast its
// removal.
HardwareDevice* AudioSystem::hardwareDevice(AudioObjectID device) const { return hardwareDeviceShared(device).get(); }

std::shared_ptr<HardwareDevice> AudioSystem::hardwareDeviceShared(AudioObjectID device) const {
  std::lock_guard lock(mutex_);
  const auto it = hardware_.find(device);
  return it == hardware_.end() ? nullptr : it->second;
}

// Searches hardware_ only, unlike deviceForUID(). The map is ordered by id, so the lowest id wins
// if UIDs repeat.
HardwareDevice* AudioSystem::hardwareDeviceByUID(const std::string& uid) const {
  std::lock_guard lock(mutex_);
  for (const auto& [id, device] : hardware_)
    if (device->uid() == uid) return device.get();
  return nullptr;
}

}  // namespace pelorin::sim
