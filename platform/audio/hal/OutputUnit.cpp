#include "OutputUnit.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "AudioSystem.h"
#include "HardwareDevice.h"
#include "UnitTiming.h"

namespace pelorin::sim {


OutputUnit::OutputUnit(AudioSystem& system) : system_(system) {}

OutputUnit::~OutputUnit() { stop(); }

std::shared_ptr<HardwareDevice> OutputUnit::resolveDevice() const {
  const AudioObjectID id = currentDevice_ != kUnknownObject ? currentDevice_ : system_.defaultOutputDevice();
  auto device = system_.hardwareDeviceShared(id);
  return device && device->outputChannels() > 0 ? device : nullptr;
}

Status OutputUnit::setCurrentDevice(AudioObjectID device) {
  std::lock_guard lock(mutex_);
  if (activity_) return kCannotDoInCurrentContext;
  const auto hardware = system_.hardwareDeviceShared(device);
  if (!hardware || hardware->outputChannels() == 0) return status::kBadDevice;
  currentDevice_ = device;
  return status::kOk;
}

AudioObjectID OutputUnit::currentDevice() const {
  std::lock_guard lock(mutex_);
  return currentDevice_;
}

Status OutputUnit::setStreamFormat(FourCC scope, std::uint32_t element, const StreamFormat& format) {
  if (scope != scope::kInput || element != 0) return status::kInvalidProperty;
  if (!unit::isSupportedClientFormat(format)) return status::kFormatNotSupported;
  std::lock_guard lock(mutex_);
  if (activity_) return kCannotDoInCurrentContext;
  format_ = format;
  if (initialized_) initialized_ = false;  // the buffers follow the format: initialise again
  return status::kOk;
}

Status OutputUnit::setRenderCallback(FourCC scope, std::uint32_t element, RenderCallback callback) {
  if (scope != scope::kInput || element != 0) return status::kInvalidProperty;
  std::lock_guard lock(mutex_);
  if (activity_) return kCannotDoInCurrentContext;
  callback_ = callback;
  return status::kOk;
}

Status OutputUnit::getBufferFrameSize(FourCC scope, std::uint32_t element, std::uint32_t& frames) const {
  if (scope != scope::kGlobal || element != 0) return status::kInvalidProperty;
  std::lock_guard lock(mutex_);
  const auto device = resolveDevice();
  if (!device) return status::kNoConnection;
  frames = device->bufferFrameSize();
  return status::kOk;
}

Status OutputUnit::initialize() {
  std::lock_guard lock(mutex_);
  if (initialized_) return status::kOk;
  const auto device = resolveDevice();
  if (!device || !device->isAlive()) return status::kBadDevice;
  maxFrames_ = unit::maxFramesPerPeriod(format_.sampleRate);
  buffer_.assign(static_cast<std::size_t>(maxFrames_) * format_.channelsPerFrame, 0.0f);
  initialized_ = true;
  return status::kOk;
}

Status OutputUnit::uninitialize() {
  stop();
  std::lock_guard lock(mutex_);
  initialized_ = false;
  return status::kOk;
}

bool OutputUnit::isInitialized() const {
  std::lock_guard lock(mutex_);
  return initialized_;
}

bool OutputUnit::isRunning() const {
  std::lock_guard lock(mutex_);
  return activity_ != nullptr;
}

Status OutputUnit::start() {
  std::lock_guard lock(mutex_);
  if (!initialized_) return status::kUninitialized;
  if (activity_) return status::kOk;
  auto device = resolveDevice();
  if (!device || !device->isAlive()) return status::kBadDevice;
  if (device->isHoggedByOtherProcess()) return status::kDeviceUnavailable;
  device_ = std::move(device);
  frameCarry_ = 0;
  sampleTime_ = 0;
  AudioClock& clock = system_.clock();
  nextDue_ = static_cast<double>(clock.now());
  device_->unitStarted();
  nextDue_ += unit::periodNanoseconds(*device_);
  activity_ = clock.startPaced("output unit", static_cast<HostTime>(std::llround(nextDue_)),
                              [this](HostTime now) { return cycle(now); });
  return status::kOk;
}

Status OutputUnit::stop() {
  std::unique_ptr<PacedActivity> activity;
  {
    std::lock_guard lock(mutex_);
    activity = std::move(activity_);
  }
  if (!activity) return status::kOk;
  activity->stop();  // returns after the last callback
  device_->unitStopped();
  return status::kOk;
}

HostTime OutputUnit::cycle(HostTime now) noexcept {
  const std::uint32_t deviceFrames = device_->bufferFrameSize();
  const double deviceRate = device_->nominalSampleRate();
  nextDue_ += unit::periodNanoseconds(*device_);
  if (!device_->isAlive()) return static_cast<HostTime>(std::llround(nextDue_));  // unplugged: no I/O

  frameCarry_ += deviceFrames * format_.sampleRate / deviceRate;
  auto frames = static_cast<std::uint32_t>(std::min(std::floor(frameCarry_), static_cast<double>(maxFrames_)));
  frameCarry_ = std::min(frameCarry_ - frames, 1.0);

  const std::uint32_t channels = format_.channelsPerFrame;
  list_.numberBuffers = 1;
  list_.buffers[0] = {channels, frames * format_.bytesPerFrame, buffer_.data()};
  if (callback_.proc) {
    std::uint32_t flags = 0;
    const AudioTimeStamp stamp{sampleTime_, now, 1.0};
    callback_.proc(callback_.refCon, &flags, &stamp, 0, frames, &list_);
  } else {
    std::memset(buffer_.data(), 0, sizeof(float) * frames * channels);
  }
  // The hardware's own volume and mute act on what the speakers play.
  const float gain = device_->outputGain();
  if (gain != 1.0f)
    for (std::size_t i = 0; i < static_cast<std::size_t>(frames) * channels; ++i) buffer_[i] *= gain;
  if (const auto& sink = device_->sink()) sink->write(buffer_.data(), frames, channels, format_.sampleRate);

  sampleTime_ += deviceFrames;
  return static_cast<HostTime>(std::llround(nextDue_));
}

}  // namespace pelorin::sim
