/*
 * Models one audio device as property rows that are answered from its current state. create()
 * enters the device and then its streams in the object table, and table readers reach the state
 * through the row functions. Setters store a value and notify the table only when it really
 * changed, after releasing mutex_. The mutex guards config_, while the sample rate, buffer size,
 * output gain, clock error and the alive, hog and running states live in atomics beside it; for
 * the rate and buffer size config_ holds only the initial values.
 */
#include "HardwareDevice.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace pelorin::sim {

namespace {

// A buffer list as the stream-configuration property carries it: the count,
// padding to 8 bytes, then per buffer {channels, byte size, data pointer}.
PropertyValue streamConfiguration(std::uint32_t channels) {
  // All channels share one interleaved buffer. Two channels give 24 bytes, with the count 1 at
  // offset 0 and the channel number 2 at offset 8; no channels give just the 8-byte head with a
  // count of 0. The buffer's byte size and data pointer are not filled in.
  const std::uint32_t buffers = channels > 0 ? 1 : 0;
  PropertyValue v;
  v.bytes.resize(8 + 16 * buffers);
  std::memcpy(v.bytes.data(), &buffers, 4);
  if (buffers) std::memcpy(v.bytes.data() + 8, &channels, 4);
  return v;
}

// Packed 32-bit float with one frame per packet, so stereo has 8 bytes per frame and per packet.
plugin::StreamFormat streamFormat(double rate, std::uint32_t channels) {
  return plugin::StreamFormat{rate, plugin::kFormatLinearPCM, plugin::kFormatFlagIsFloat | plugin::kFormatFlagIsPacked,
                              4 * channels, 1, 4 * channels, channels, 32, 0};
}

}  // namespace

std::shared_ptr<HardwareDevice> HardwareDevice::create(HardwareDeviceConfig config, AudioObjectTable& table,
                                                       std::shared_ptr<OutputSink> sink,
                                                       std::shared_ptr<ServerDevice> server) {
  // Built in two steps, because makeStream() calls weak_from_this(), which yields a usable pointer
  // only once a shared_ptr owns the device.
  std::shared_ptr<HardwareDevice> device(
      new HardwareDevice(std::move(config), table, std::move(sink), std::move(server)));
  // The device needs its id before the streams are made, since each stream stores it as its owner.
  device->id_ = table.add(device, objectclass::kDevice);
  if (device->outputChannels_ > 0) device->outputStream_ = table.add(device->makeStream(false), objectclass::kStream);
  if (device->inputChannels_ > 0) device->inputStream_ = table.add(device->makeStream(true), objectclass::kStream);
  return device;
}

// The channel counts are read from the parameter and the later values from config_, which has
// taken the parameter's contents by then. Members are initialised in the order the class declares
// them, so the channel counts must stay declared before config_, and config_ before the rate,
// buffer size, clock error and gain.
HardwareDevice::HardwareDevice(HardwareDeviceConfig config, AudioObjectTable& table, std::shared_ptr<OutputSink> sink,
                               std::shared_ptr<ServerDevice> server)
    : table_(table),
      outputChannels_(config.outputChannels),
      inputChannels_(config.inputChannels),
      sink_(std::move(sink)),
      server_(std::move(server)),
      config_(std::move(config)),
      nominalRate_(config_.nominalSampleRate),
      bufferFrames_(config_.bufferFrameSize),
      clockErrorPpm_(config_.clockErrorPpm),
      outputGain_(config_.muted ? 0.0f : config_.volume) {
  defineRows();
  defineVolumeRows();
}

// Undoes create() in reverse, so no stream stays in the table naming an owner that has already
// been removed.
void HardwareDevice::unregister() {
  if (outputStream_) table_.remove(outputStream_);
  if (inputStream_) table_.remove(inputStream_);
  table_.remove(id_);
}

// The global scope exists on any device, a direction only when the device has channels in it, and
// an unknown scope never.
bool HardwareDevice::hasScope(FourCC scope) const {
  if (scope == scope::kOutput) return outputChannels_ > 0;
  if (scope == scope::kInput) return inputChannels_ > 0;
  return scope == scope::kGlobal;
}

void HardwareDevice::defineRows() {
  // Wraps a reader so that it sees config_ under mutex_. The address is ignored, so these rows
  // answer alike for every scope and element.
  auto locked = [this](auto read) {
    return [this, read](const PropertyAddress&, Qualifier) -> std::optional<PropertyValue> {
      std::lock_guard lock(mutex_);
      return read(config_);
    };
  };
  // Like `locked`, but it answers only in a direction the device has channels in, and the global
  // scope gets no value. Input and output share the same stored number.
  auto scoped = [this](auto read) {
    return [this, read](const PropertyAddress& a, Qualifier) -> std::optional<PropertyValue> {
      if (a.scope != scope::kOutput && a.scope != scope::kInput) return std::nullopt;
      if (!hasScope(a.scope)) return std::nullopt;
      std::lock_guard lock(mutex_);
      return read(config_);
    };
  };
  defineConstant(selector::kBaseClass, PropertyValue::of(objectclass::kObject));
  defineConstant(selector::kClass, PropertyValue::of(objectclass::kDevice));
  defineConstant(selector::kOwner, PropertyValue::of(kSystemObject));
  defineConstant(selector::kIsHidden, PropertyValue::of(std::uint32_t{0}));
  define(selector::kName, locked([](const auto& c) { return PropertyValue::string(c.name); }));
  define(selector::kManufacturer, locked([](const auto& c) { return PropertyValue::string(c.manufacturer); }));
  define(selector::kDeviceUID, locked([](const auto& c) { return PropertyValue::string(c.uid); }));
  define(selector::kTransportType, locked([](const auto& c) { return PropertyValue::of(c.transportType); }));
  define(selector::kAvailableNominalSampleRates, locked([](const auto& c) {
           std::vector<plugin::ValueRange> ranges;
           // Each discrete rate becomes a range whose two ends are equal, so 44100 is listed as
           // 44100 to 44100.
           for (double r : c.availableSampleRates) ranges.push_back({r, r});
           return PropertyValue::array(ranges);
         }));
  define(selector::kLatency, scoped([](const auto& c) { return PropertyValue::of(c.latency); }));
  define(selector::kSafetyOffset, scoped([](const auto& c) { return PropertyValue::of(c.safetyOffset); }));
  define(
      selector::kNominalSampleRate, [this](const PropertyAddress&, Qualifier) { return PropertyValue::of(nominalSampleRate()); },
      [this](const PropertyAddress&, std::uint32_t size, const void* data) {
        const auto rate = readValue<double>(size, data);
        return rate ? setNominalSampleRate(*rate) : status::kBadPropertySize;
      });
  define(
      selector::kBufferFrameSize, [this](const PropertyAddress&, Qualifier) { return PropertyValue::of(bufferFrameSize()); },
      [this](const PropertyAddress&, std::uint32_t size, const void* data) {
        const auto frames = readValue<std::uint32_t>(size, data);
        return frames ? setBufferFrameSize(*frames) : status::kBadPropertySize;
      });
  defineConstant(selector::kBufferFrameSizeRange,
                 PropertyValue::of(plugin::ValueRange{HardwareDeviceConfig::kMinBufferFrames,
                                                      HardwareDeviceConfig::kMaxBufferFrames}));
  defineStreamRows();
}

void HardwareDevice::defineStreamRows() {
  // The layout belongs to one direction, so the global scope gets no value. A direction without
  // channels still answers, with an empty list.
  define(selector::kStreamConfiguration, [this](const PropertyAddress& a, Qualifier) -> std::optional<PropertyValue> {
    if (a.scope == scope::kOutput) return streamConfiguration(outputChannels_);
    if (a.scope == scope::kInput) return streamConfiguration(inputChannels_);
    return std::nullopt;
  });
  define(selector::kStreams, [this](const PropertyAddress& a, Qualifier) -> std::optional<PropertyValue> {
    std::vector<AudioObjectID> ids;
    // A scope that is neither input nor output lists both streams, the output stream first.
    if (outputStream_ && a.scope != scope::kInput) ids.push_back(outputStream_);
    if (inputStream_ && a.scope != scope::kOutput) ids.push_back(inputStream_);
    return PropertyValue::array(ids);
  });
  define(selector::kDeviceIsAlive, [this](const PropertyAddress&, Qualifier) {
    return PropertyValue::of(std::uint32_t{isAlive()});
  });
  define(selector::kDeviceIsRunning, [this](const PropertyAddress&, Qualifier) {
    return PropertyValue::of(std::uint32_t{isRunning()});
  });
  define(selector::kCanBeDefaultDevice, [this](const PropertyAddress& a, Qualifier) -> std::optional<PropertyValue> {
    // The global scope answers 0 here instead of giving no value, because being a default is a
    // matter of one direction.
    return PropertyValue::of(std::uint32_t{a.scope != scope::kGlobal && hasScope(a.scope)});
  });
  define(kHogMode, [this](const PropertyAddress&, Qualifier) {
    return PropertyValue::of(std::int32_t{isHoggedByOtherProcess() ? 4242 : -1});
  });
}

void HardwareDevice::defineVolumeRows() {
  // Must match the count setVolume() uses for its notifications, so that the elements announced
  // are the ones that can be read.
  const std::uint32_t channels = std::max(outputChannels_, inputChannels_);
  auto inVolumeScope = [this](const PropertyAddress& a) { return a.scope == volumeScope(); };
  // The device has a single volume. The writer ignores the address, so setting one channel's
  // element moves the main volume and the other channels too.
  auto setVolumeFrom = [this](const PropertyAddress&, std::uint32_t size, const void* data) {
    const auto v = readValue<float>(size, data);
    return v ? requestVolume(*v) : status::kBadPropertySize;
  };
  define(
      selector::kVirtualMainVolume,
      [this, inVolumeScope](const PropertyAddress& a, Qualifier) -> std::optional<PropertyValue> {
        if (!inVolumeScope(a) || a.element != kMainElement) return std::nullopt;
        return PropertyValue::of(volume());
      },
      setVolumeFrom);
  define(
      selector::kVolumeScalar,
      [this, inVolumeScope, channels](const PropertyAddress& a, Qualifier) -> std::optional<PropertyValue> {
        // Channel elements count from 1: with two channels, elements 1 and 2 answer and 3 does
        // not.
        if (!inVolumeScope(a) || a.element < 1 || a.element > channels) return std::nullopt;
        return PropertyValue::of(volume());
      },
      setVolumeFrom);
  define(
      selector::kMute,
      [this, inVolumeScope](const PropertyAddress& a, Qualifier) -> std::optional<PropertyValue> {
        if (!inVolumeScope(a) || a.element != kMainElement) return std::nullopt;
        return PropertyValue::of(std::uint32_t{muted()});
      },
      [this](const PropertyAddress&, std::uint32_t size, const void* data) {
        const auto v = readValue<std::uint32_t>(size, data);
        if (!v) return status::kBadPropertySize;
        // Any value other than 0 mutes. The write goes through requestMute(), so a server behind
        // the device is asked as well.
        requestMute(*v != 0);
        return status::kOk;
      });
}

std::shared_ptr<PropertyObject> HardwareDevice::makeStream(bool input) {
  auto stream = std::make_shared<PropertyObject>();
  const std::uint32_t channels = input ? inputChannels_ : outputChannels_;
  // The format row holds the device weakly, so a stream does not keep its device alive; once the
  // device is gone the row gives no value.
  std::weak_ptr<HardwareDevice> weak = weak_from_this();
  stream->defineConstant(selector::kBaseClass, PropertyValue::of(objectclass::kObject));
  stream->defineConstant(selector::kClass, PropertyValue::of(objectclass::kStream));
  stream->defineConstant(selector::kOwner, PropertyValue::of(id_));
  stream->defineConstant(selector::kStreamDirection, PropertyValue::of(std::uint32_t{input}));
  stream->defineConstant(selector::kStreamIsActive, PropertyValue::of(std::uint32_t{1}));
  stream->defineConstant(selector::kStartingChannel, PropertyValue::of(std::uint32_t{1}));
  stream->define(selector::kVirtualFormat, [weak, channels](const PropertyAddress&, Qualifier) -> std::optional<PropertyValue> {
    const auto device = weak.lock();
    if (!device) return std::nullopt;
    // The rate is read at each request, so the format follows a rate change without the stream
    // being rebuilt.
    return PropertyValue::of(streamFormat(device->nominalSampleRate(), channels));
  });
  return stream;
}

HardwareDeviceConfig::Source HardwareDevice::source() const {
  std::lock_guard lock(mutex_);
  return config_.source;
}

// Returns a copy made under the lock, so a rename on another thread cannot alter the string while
// the caller uses it. The other getters that read config_ lock in the same way.
std::string HardwareDevice::name() const {
  std::lock_guard lock(mutex_);
  return config_.name;
}

std::string HardwareDevice::uid() const {
  std::lock_guard lock(mutex_);
  return config_.uid;
}

FourCC HardwareDevice::transportType() const {
  std::lock_guard lock(mutex_);
  return config_.transportType;
}

std::uint32_t HardwareDevice::latency() const {
  std::lock_guard lock(mutex_);
  return config_.latency;
}

std::uint32_t HardwareDevice::safetyOffset() const {
  std::lock_guard lock(mutex_);
  return config_.safetyOffset;
}

float HardwareDevice::volume() const {
  std::lock_guard lock(mutex_);
  return config_.volume;
}

bool HardwareDevice::muted() const {
  std::lock_guard lock(mutex_);
  return config_.muted;
}

// To be called with mutex_ released: a listener that reads a property in response would lock it
// again through the rows.
void HardwareDevice::changed(std::vector<PropertyAddress> addresses) { table_.notify(id_, addresses); }

// Rows that ignore the scope can be watched in any of them, so the change is announced for the
// global scope and for each direction with channels: two addresses on an output-only device.
void HardwareDevice::changedEverywhere(FourCC selector) {
  std::vector<PropertyAddress> addresses{{selector, scope::kGlobal, kMainElement}};
  if (outputChannels_) addresses.push_back({selector, scope::kOutput, kMainElement});
  if (inputChannels_) addresses.push_back({selector, scope::kInput, kMainElement});
  changed(std::move(addresses));
}

namespace {
// Tells whether the value changed, so that callers notify only then. The lock ends with this
// function, which leaves them free to take it again or to notify.
template <typename T>
bool store(std::mutex& mutex, T& field, T value) {
  std::lock_guard lock(mutex);
  if (field == value) return false;
  field = std::move(value);
  return true;
}
}  // namespace

void HardwareDevice::setName(std::string name) {
  if (store(mutex_, config_.name, std::move(name))) changedEverywhere(selector::kName);
}

void HardwareDevice::setUID(std::string uid) {
  if (store(mutex_, config_.uid, std::move(uid))) changedEverywhere(selector::kDeviceUID);
}

void HardwareDevice::setTransportType(FourCC transport) {
  if (store(mutex_, config_.transportType, transport)) changedEverywhere(selector::kTransportType);
}

Status HardwareDevice::setNominalSampleRate(double rate) {
  {
    std::lock_guard lock(mutex_);
    const auto& rates = config_.availableSampleRates;
    // The comparison is exact, so only a rate that is literally in the list is accepted.
    if (std::find(rates.begin(), rates.end(), rate) == rates.end()) return status::kIllegalOperation;
  }
  // exchange() hands back the old rate, so setting the same rate twice succeeds without a second
  // notification.
  if (nominalRate_.exchange(rate) == rate) return status::kOk;
  changedEverywhere(selector::kNominalSampleRate);
  // The streams' formats contain the rate, so their listeners have to hear of the change as well.
  for (AudioObjectID stream : {outputStream_, inputStream_})
    if (stream) table_.notify(stream, {{selector::kVirtualFormat, scope::kGlobal, kMainElement}});
  return status::kOk;
}

void HardwareDevice::setAvailableSampleRates(std::vector<double> rates) {
  if (store(mutex_, config_.availableSampleRates, std::move(rates))) changedEverywhere(selector::kAvailableNominalSampleRates);
}

Status HardwareDevice::setBufferFrameSize(std::uint32_t frames) {
  // Both limits are allowed. A size outside them is refused, not clamped, and the current size
  // stays.
  if (frames < HardwareDeviceConfig::kMinBufferFrames || frames > HardwareDeviceConfig::kMaxBufferFrames)
    return status::kIllegalOperation;
  if (bufferFrames_.exchange(frames) != frames) changedEverywhere(selector::kBufferFrameSize);
  return status::kOk;
}

void HardwareDevice::setLatency(std::uint32_t frames) {
  if (store(mutex_, config_.latency, frames)) changedEverywhere(selector::kLatency);
}

void HardwareDevice::setSafetyOffset(std::uint32_t frames) {
  if (store(mutex_, config_.safetyOffset, frames)) changedEverywhere(selector::kSafetyOffset);
}

Status HardwareDevice::setVolume(float scalar) {
  // clamp() would let a NaN through, and since a NaN never equals itself, store() would then
  // report a change on every call.
  if (std::isnan(scalar)) return status::kParamError;
  // Out-of-range values are clamped before the comparison, so 1.4 on a device already at 1.0
  // counts as no change.
  if (!store(mutex_, config_.volume, std::clamp(scalar, 0.0f, 1.0f))) return status::kOk;
  // The gain is updated before anyone is told, so a listener finds it already in force.
  updateOutputGain();
  // One volume shows in several rows, so each is announced: on a stereo device the main volume and
  // channel elements 1 and 2.
  std::vector<PropertyAddress> addresses{{selector::kVirtualMainVolume, volumeScope(), kMainElement}};
  for (std::uint32_t e = 1; e <= std::max(outputChannels_, inputChannels_); ++e)
    addresses.push_back({selector::kVolumeScalar, volumeScope(), e});
  changed(std::move(addresses));
  return status::kOk;
}

// A server's device shows the value at once and asks the server for it;
// the server's answer comes back through setVolume/setMuted.
Status HardwareDevice::requestVolume(float scalar) {
  const Status s = setVolume(scalar);
  // Sends the stored volume, so a request for 1.4 asks the server for 1.0. The server is asked
  // even when the local value did not change. Its answer arrives through setVolume(), which asks
  // nothing, so the two do not echo each other.
  if (s == status::kOk && server_) server_->requestVolume(volume());
  return s;
}

void HardwareDevice::requestMute(bool muted) {
  setMuted(muted);
  if (server_) server_->requestMute(muted);
}

// Leaves config_.volume alone, so unmuting brings back the level set before, or one set while
// muted.
void HardwareDevice::setMuted(bool muted) {
  if (!store(mutex_, config_.muted, muted)) return;
  updateOutputGain();
  changed({{selector::kMute, volumeScope(), kMainElement}});
}

void HardwareDevice::updateOutputGain() {
  // The gain is both worked out and stored under the lock. If volume and mute change on two
  // threads at once, the later update sees both new values and an older result cannot overwrite
  // it.
  std::lock_guard lock(mutex_);
  outputGain_.store(config_.muted ? 0.0f : config_.volume, std::memory_order_relaxed);
}

// No row shows the clock error, so nobody is notified; a paced unit picks it up when it next works
// out its period.
void HardwareDevice::setClockErrorPpm(double ppm) { clockErrorPpm_.store(ppm, std::memory_order_relaxed); }

// A paced unit whose device is no longer alive keeps its schedule but renders nothing, and goes on
// rendering if the device comes back.
void HardwareDevice::setAlive(bool alive) {
  if (alive_.exchange(alive) != alive) changedEverywhere(selector::kDeviceIsAlive);
}

// HalUnit tests this only in start(), so a unit already running on the device carries on.
void HardwareDevice::setHoggedByOtherProcess(bool hogged) {
  if (hogged_.exchange(hogged) != hogged) changedEverywhere(kHogMode);
}

// fetch_add() returns the count before the call, so only the first unit announces the change. With
// two units, the first start and the last stop notify and the calls between them do not.
void HardwareDevice::unitStarted() {
  if (runningUnits_.fetch_add(1) == 0) changedEverywhere(selector::kDeviceIsRunning);
}

// Must be paired with an earlier unitStarted(), or the count no longer matches the units that run.
void HardwareDevice::unitStopped() {
  if (runningUnits_.fetch_sub(1) == 1) changedEverywhere(selector::kDeviceIsRunning);
}

}  // namespace pelorin::sim
