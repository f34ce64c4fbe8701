/*
 * Runs a unit's blocks by one of three routes that start() picks from the target device: a paced
 * activity of its own, a stream on a server, or a client joined to a plug-in device's I/O. A unit
 * is initialised first, which sizes its buffers from the client format, and is then started.
 * Control state sits under mutex_, while the block threads read the format, device and counters
 * without it, so those change only when nothing runs. stop() takes the active route out of the
 * unit under the lock and waits for it with the lock released.
 */
#include "HalUnit.h"

#include <algorithm>
#include <cmath>

#include "AudioSystem.h"
#include "HardwareDevice.h"
#include "PropertyAccess.h"

namespace pelorin::sim {

namespace {

// The lowest device rate the simulated hardware offers, for sizing buffers.
constexpr double kLowestDeviceRate = 8000.0;

// Packed interleaved 32-bit float, 1 to 8 channels, 8000 to 384000 Hz.
bool isSupportedClientFormat(const StreamFormat& f) {
  // With one frame per packet, packet and frame sizes must agree: stereo needs 4 * 2 = 8 bytes for
  // both. The isfinite() test also turns away a NaN rate.
  return f.formatID == StreamFormat::kLinearPCM && (f.formatFlags & StreamFormat::kFlagFloat) &&
         !(f.formatFlags & StreamFormat::kFlagNonInterleaved) && f.bitsPerChannel == 32 && f.framesPerPacket == 1 &&
         f.channelsPerFrame >= 1 && f.channelsPerFrame <= 8 && f.bytesPerFrame == 4 * f.channelsPerFrame &&
         f.bytesPerPacket == f.bytesPerFrame && std::isfinite(f.sampleRate) && f.sampleRate >= 8000.0 &&
         f.sampleRate <= 384000.0;
}

// One buffer period of the device on the host clock, with its clock error.
double periodNanoseconds(const HardwareDevice& device) {
  // 512 frames at 48000 Hz last about 10,666,667 ns; a clock error of +100 ppm makes the device
  // run fast and shortens that to about 10,665,600 ns.
  return device.bufferFrameSize() * 1e9 / (device.nominalSampleRate() * (1.0 + device.clockErrorPpm() * 1e-6));
}

// The most client frames one period can carry at `clientRate`.
std::uint32_t maxFramesPerPeriod(double clientRate) {
  // The lowest device rate gives the longest period and so the most client frames. The extra frame
  // leaves room for the fraction that cycle() carries over from earlier periods.
  return static_cast<std::uint32_t>(std::ceil(HardwareDeviceConfig::kMaxBufferFrames * clientRate / kLowestDeviceRate)) +
         1;
}

}  // namespace

HalUnit::HalUnit(AudioSystem& system, FourCC direction, StreamFormat format, const char* activityName)
    : system_(system), direction_(direction), activityName_(activityName), log_("HalUnit"), format_(format) {}

// The derived part is already destroyed here, so a block still running would reach a pure virtual
// function. After the derived destructor's own stop(), this call finds nothing left to stop.
HalUnit::~HalUnit() {
  stop();
  if (!blockReturned())
    log_.error("%s destroyed while a block it let go may still come back to it", activityName_);
}

bool HalUnit::inDirection(const HardwareDevice& device) const {
  return (direction_ == scope::kOutput ? device.outputChannels() : device.inputChannels()) > 0;
}

AudioObjectID HalUnit::targetId() const {
  // The default is looked up on each call, so a unit with no device set picks up a changed default
  // at its next start().
  return currentDevice_ != kUnknownObject ? currentDevice_
         : direction_ == scope::kOutput   ? system_.defaultOutputDevice()
                                          : system_.defaultInputDevice();
}

std::shared_ptr<HardwareDevice> HalUnit::resolveDevice() const {
  auto device = system_.hardwareDeviceShared(targetId());
  return device && inDirection(*device) ? device : nullptr;
}

bool HalUnit::isPluginDeviceInDirection(AudioObjectID device) const {
  return reachesPluginDevices() && system_.pluginBridge() && system_.pluginBridge()->driverObject(device) &&
         system_.streamBufferCount(device, direction_) > 0;
}

std::optional<std::pair<DriverId, plugin::ObjectID>> HalUnit::resolvePluginDevice() const {
  const AudioObjectID id = targetId();
  if (!isPluginDeviceInDirection(id)) return std::nullopt;
  return system_.pluginBridge()->driverObject(id);
}

// The unit stays initialised across a change of device, because the buffers are sized for the
// largest buffer at the lowest device rate and not for the current device.
Status HalUnit::setCurrentDevice(AudioObjectID device) {
  std::lock_guard guard(mutex_);
  if (busyLocked()) return kCannotDoInCurrentContext;
  const auto hardware = system_.hardwareDeviceShared(device);
  const bool usable = hardware ? inDirection(*hardware) : isPluginDeviceInDirection(device);
  if (!usable) return status::kBadDevice;
  currentDevice_ = device;
  return status::kOk;
}

AudioObjectID HalUnit::currentDevice() const {
  std::lock_guard guard(mutex_);
  return currentDevice_;
}

Status HalUnit::storeFormat(const StreamFormat& format) {
  if (!isSupportedClientFormat(format)) return status::kFormatNotSupported;
  std::lock_guard guard(mutex_);
  if (busyLocked()) return kCannotDoInCurrentContext;
  format_ = format;
  initialized_ = false;  // the buffers follow the format: initialise again
  return status::kOk;
}

Status HalUnit::storeCallback(Callback callback) {
  std::lock_guard guard(mutex_);
  if (busyLocked()) return kCannotDoInCurrentContext;
  callback_ = callback;
  return status::kOk;
}

Status HalUnit::initialize() {
  std::lock_guard guard(mutex_);
  if (letGo_ || letGoStream_) return kBlockDidNotReturn;  // the buffers are the block's
  if (initialized_) return status::kOk;
  if (const Status s = checkConfiguration(); s != status::kOk) return s;
  const auto device = resolveDevice();
  // A hardware device must be alive; an id that resolves to no hardware passes only if it is a
  // plug-in device this unit can reach.
  if (device ? !device->isAlive() : !resolvePluginDevice()) return status::kBadDevice;
  maxFrames_ = maxFramesPerPeriod(format_.sampleRate);
  allocate(maxFrames_, format_);
  initialized_ = true;
  return status::kOk;
}

Status HalUnit::uninitialize() {
  // stop() takes mutex_ itself and the mutex is not recursive, so this call has to come before the
  // guard.
  stop();
  std::lock_guard guard(mutex_);
  initialized_ = false;
  return status::kOk;
}

bool HalUnit::isInitialized() const {
  std::lock_guard guard(mutex_);
  return initialized_;
}

bool HalUnit::isRunning() const {
  std::lock_guard guard(mutex_);
  return runningLocked();
}

bool HalUnit::blockLetGo() const {
  std::lock_guard guard(mutex_);
  return letGo_ != nullptr || letGoStream_ != nullptr;
}

bool HalUnit::blockReturned() const {
  std::lock_guard guard(mutex_);
  return (!letGo_ || letGo_->returned()) && (!letGoStream_ || letGoStream_->cycleReturned());
}

Status HalUnit::startOnPluginDevice() {
  const auto target = resolvePluginDevice();
  auto client = target ? makePluginClient() : nullptr;
  if (!client) return status::kBadDevice;
  const auto attached = system_.pluginHost()->attachClient(target->first, target->second, std::move(client));
  if (!attached) return attached.error() == status::kBadObject ? status::kBadDevice : attached.error();
  pluginClient_ = *attached;
  return status::kOk;
}

Status HalUnit::startOnServer(ServerDevice& server, std::uint32_t periodFrames) {
  // Reset before the stream opens, because from then on the server's thread may run streamCycle(),
  // which advances sampleTime_ without the lock.
  frameCarry_ = 0;
  sampleTime_ = 0;
  UnitStreamRequest request;
  request.direction = direction_;
  request.format = format_;
  request.periodFrames = periodFrames;
  request.process = &HalUnit::streamCycle;
  request.context = this;
  request.name = std::string("Pelorin ") + activityName_;
  stream_ = server.openStream(request);
  if (!stream_) {
    device_.reset();
    return status::kDeviceUnavailable;
  }
  if (device_) device_->unitStarted();
  return status::kOk;
}

// A plug-in device that a real server publishes is played to through the
// server, as applications play to it.
Status HalUnit::startOnPublishedDevice() {
  AudioServer* server = system_.server();
  // Null when there is no server, the target is no reachable plug-in device, or the server does
  // not publish it; the unit then joins the device's I/O directly.
  const auto published = server && resolvePluginDevice() ? server->publishedDevice(targetId()) : nullptr;
  if (!published) return startOnPluginDevice();
  const auto period = getProperty<std::uint32_t>(system_, targetId(), {selector::kBufferFrameSize, scope::kGlobal, kMainElement});
  return startOnServer(*published, period.value_or(512));
}

void HalUnit::streamCycle(void* context, float* interleaved, std::uint32_t frames, HostTime now) noexcept {
  auto& unit = *static_cast<HalUnit*>(context);
  const std::uint32_t channels = unit.format_.channelsPerFrame;
  // A server's cycle may be longer than one block of this unit.
  while (frames > 0) {
    // With maxFrames_ at 4096, a cycle of 10000 frames runs as blocks of 4096, 4096 and 1808, all
    // given the same `now`. An initialised unit has maxFrames_ of at least 1, without which the
    // loop would not end.
    const std::uint32_t block = std::min(frames, unit.maxFrames_);
    unit.runStreamBlock(interleaved, block, now);
    unit.sampleTime_ += block;
    interleaved += std::size_t{block} * channels;
    frames -= block;
  }
}

Status HalUnit::start() {
  std::lock_guard guard(mutex_);
  if (letGo_ || letGoStream_) return kBlockDidNotReturn;
  if (!initialized_) return status::kUninitialized;
  if (runningLocked()) return status::kOk;
  auto device = resolveDevice();
  if (!device) return startOnPublishedDevice();
  if (!device->isAlive()) return status::kBadDevice;
  if (device->isHoggedByOtherProcess()) return status::kDeviceUnavailable;
  device_ = std::move(device);
  willStart();
  if (device_->server()) return startOnServer(*device_->server(), device_->bufferFrameSize());
  frameCarry_ = 0;
  sampleTime_ = 0;
  AudioClock& clock = system_.clock();
  // Kept as fractional nanoseconds, so rounding each wake time to a whole one does not build up
  // into drift. The first block falls due one period after the start.
  nextDue_ = static_cast<double>(clock.now());
  device_->unitStarted();
  nextDue_ += periodNanoseconds(*device_);
  activity_ = clock.startPaced(activityName_, static_cast<HostTime>(std::llround(nextDue_)),
                              [this](HostTime now) { return cycle(now); });
  return status::kOk;
}

Status HalUnit::stop() {
  std::unique_ptr<PacedActivity> activity;
  std::optional<IOClientId> client;
  std::unique_ptr<UnitStream> stream;
  {
    // Moving the handles out makes the unit count as stopped at once and lets a second stop() find
    // nothing. The waits below run unlocked, so a block in progress may still call something that
    // takes mutex_, such as isRunning().
    std::lock_guard guard(mutex_);
    activity = std::move(activity_);
    client = std::exchange(pluginClient_, std::nullopt);
    stream = std::move(stream_);
  }
  // Once detached, the device's I/O never calls the client again; a driver
  // unloaded meanwhile has detached it already.
  if (client) system_.pluginHost()->detachClient(*client);
  if (stream) {
    const bool returned = stream->stop();  // no block starts after this
    if (device_) device_->unitStopped();
    if (returned) return status::kOk;
    log_.error("%s: its block did not return within the server stream's wait (a callback that never returns); the "
               "unit stays stopped and the stream is let go",
               activityName_);
    std::lock_guard guard(mutex_);
    // Kept instead of destroyed, since the block is still inside it; while it is set, busyLocked()
    // refuses changes to what the block uses.
    letGoStream_ = std::move(stream);
    return kBlockDidNotReturn;
  }
  // Stopping again after a block was let go keeps reporting that, not success.
  if (!activity) return blockLetGo() ? kBlockDidNotReturn : status::kOk;
  const bool returned = activity->stopWithin(kStopWait);
  device_->unitStopped();
  if (returned) return status::kOk;
  log_.error("%s: its block did not return within %lld ms (a callback that never returns); the unit stays stopped "
             "and its thread is let go",
             activityName_, static_cast<long long>(kStopWait.count()));
  std::lock_guard guard(mutex_);
  letGo_ = std::move(activity);
  return kBlockDidNotReturn;
}

HostTime HalUnit::cycle(HostTime now) noexcept {
  // Read afresh each period, so a buffer size or rate changed during the run takes effect without
  // a restart.
  const std::uint32_t deviceFrames = device_->bufferFrameSize();
  const double deviceRate = device_->nominalSampleRate();
  // The device's clock does not wait for a thread the machine held back:
  // the periods that fell due meanwhile have been played without us (what
  // the hardware held). The block rendered now is the one for now, stamped
  // with the device's current sample time; the missed ones are not played
  // late, back to back, as if the device had waited.
  const double period = periodNanoseconds(*device_);
  if (const double late = static_cast<double>(now) - nextDue_; late >= period) {
    // With a 10 ms period and a wake 25 ms late, two periods are skipped: nextDue_ moves on 20 ms
    // here and 10 ms below, so the next wake is 5 ms away.
    const double missed = std::floor(late / period);
    nextDue_ += missed * period;
    sampleTime_ += missed * deviceFrames;
    missedPeriods_.fetch_add(static_cast<std::uint64_t>(missed), std::memory_order_relaxed);
    log_.realtimeInfo("%s woke %.1f ms late: its device played %.0f periods without it", activityName_,
                      late / 1e6, missed);
  }
  // Advanced before the alive test, so the schedule keeps its pace while the device is unplugged;
  // sampleTime_ stands still meanwhile.
  nextDue_ += period;
  if (!device_->isAlive()) return static_cast<HostTime>(std::llround(nextDue_));  // unplugged: no I/O

  // 512 device frames at 48000 Hz are 470.4 client frames at 44100 Hz, so the first blocks hold
  // 470, 470 and 471 frames as the fraction adds up.
  frameCarry_ += deviceFrames * format_.sampleRate / deviceRate;
  const auto frames = static_cast<std::uint32_t>(std::min(std::floor(frameCarry_), static_cast<double>(maxFrames_)));
  // The rest is normally below one frame. After a block cut short by maxFrames_ it can be more,
  // and the excess is dropped so that it does not swell later blocks.
  frameCarry_ = std::min(frameCarry_ - frames, 1.0);
  runBlock(now, frames);
  // Counted in device frames and moved on after the block, so runBlock() sees the time at which
  // its own block begins.
  sampleTime_ += deviceFrames;
  return static_cast<HostTime>(std::llround(nextDue_));
}

}  // namespace pelorin::sim
