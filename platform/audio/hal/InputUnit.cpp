#include "InputUnit.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "AudioSystem.h"
#include "HardwareDevice.h"
#include "SimulatedPlayer.h"
#include "UnitTiming.h"
#include "log/Logger.h"

namespace pelorin::sim {

InputUnit::InputUnit(AudioSystem& system) : system_(system) {}

InputUnit::~InputUnit() { stop(); }

std::shared_ptr<HardwareDevice> InputUnit::resolveDevice() const {
  const AudioObjectID id = currentDevice_ != kUnknownObject ? currentDevice_ : system_.defaultInputDevice();
  auto device = system_.hardwareDeviceShared(id);
  return device && device->inputChannels() > 0 ? device : nullptr;
}

Status InputUnit::setEnableIO(FourCC scope, std::uint32_t element, bool enabled) {
  const bool input = scope == scope::kInput && element == kInputElement;
  const bool output = scope == scope::kOutput && element == kOutputElement;
  if (!input && !output) return kInvalidElement;
  std::lock_guard lock(mutex_);
  if (initialized_) return kCannotDoInCurrentContext;
  (input ? inputEnabled_ : outputEnabled_) = enabled;
  return status::kOk;
}

Status InputUnit::setCurrentDevice(AudioObjectID device) {
  std::lock_guard lock(mutex_);
  if (activity_) return kCannotDoInCurrentContext;
  const auto hardware = system_.hardwareDeviceShared(device);
  if (!hardware || hardware->inputChannels() == 0) return status::kBadDevice;
  currentDevice_ = device;
  return status::kOk;
}

AudioObjectID InputUnit::currentDevice() const {
  std::lock_guard lock(mutex_);
  return currentDevice_;
}

Status InputUnit::setStreamFormat(FourCC scope, std::uint32_t element, const StreamFormat& format) {
  if (scope != scope::kOutput || element != kInputElement) return status::kInvalidProperty;
  if (!unit::isSupportedClientFormat(format)) return status::kFormatNotSupported;
  std::lock_guard lock(mutex_);
  if (activity_) return kCannotDoInCurrentContext;
  format_ = format;
  initialized_ = false;  // the buffers follow the format: initialise again
  return status::kOk;
}

Status InputUnit::setInputCallback(FourCC scope, std::uint32_t element, InputCallback callback) {
  if (scope != scope::kGlobal || element != 0) return status::kInvalidProperty;
  std::lock_guard lock(mutex_);
  if (activity_) return kCannotDoInCurrentContext;
  callback_ = callback;
  return status::kOk;
}

Status InputUnit::initialize() {
  std::lock_guard lock(mutex_);
  if (initialized_) return status::kOk;
  // An input-only device has nothing to play to: output must be off.
  if (!inputEnabled_ || outputEnabled_) return status::kNoConnection;
  const auto device = resolveDevice();
  if (!device || !device->isAlive()) return status::kBadDevice;
  maxFrames_ = unit::maxFramesPerPeriod(format_.sampleRate);
  stereo_.assign(std::size_t{maxFrames_} * 2, 0.0f);
  captured_.assign(std::size_t{maxFrames_} * format_.channelsPerFrame, 0.0f);
  initialized_ = true;
  return status::kOk;
}

Status InputUnit::uninitialize() {
  stop();
  std::lock_guard lock(mutex_);
  initialized_ = false;
  return status::kOk;
}

bool InputUnit::isInitialized() const {
  std::lock_guard lock(mutex_);
  return initialized_;
}

bool InputUnit::isRunning() const {
  std::lock_guard lock(mutex_);
  return activity_ != nullptr;
}

void InputUnit::makeSource() {
  const HardwareDeviceConfig::Source source = device_->source();
  source_.reset();
  switch (source.kind) {
    case HardwareDeviceConfig::Source::Kind::Tone:
      source_ = SimulatedPlayer::tone(source.frequency, source.amplitude);
      break;
    case HardwareDeviceConfig::Source::Kind::WavFile:
      if (auto file = SimulatedPlayer::wavFile(source.path))
        source_ = std::move(*file);
      else
        log::Logger("InputUnit").error("Input source of %s plays silence: %s", device_->name().c_str(),
                                       file.error().c_str());
      break;
    case HardwareDeviceConfig::Source::Kind::Silence:
      break;
  }
}

Status InputUnit::start() {
  std::lock_guard lock(mutex_);
  if (!initialized_) return status::kUninitialized;
  if (activity_) return status::kOk;
  auto device = resolveDevice();
  if (!device || !device->isAlive()) return status::kBadDevice;
  if (device->isHoggedByOtherProcess()) return status::kDeviceUnavailable;
  device_ = std::move(device);
  makeSource();
  frameCarry_ = 0;
  sampleTime_ = 0;
  AudioClock& clock = system_.clock();
  nextDue_ = static_cast<double>(clock.now());
  device_->unitStarted();
  nextDue_ += unit::periodNanoseconds(*device_);
  activity_ = clock.startPaced("input unit", static_cast<HostTime>(std::llround(nextDue_)),
                              [this](HostTime now) { return cycle(now); });
  return status::kOk;
}

Status InputUnit::stop() {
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

HostTime InputUnit::cycle(HostTime now) noexcept {
  const std::uint32_t deviceFrames = device_->bufferFrameSize();
  const double deviceRate = device_->nominalSampleRate();
  nextDue_ += unit::periodNanoseconds(*device_);
  if (!device_->isAlive()) return static_cast<HostTime>(std::llround(nextDue_));  // unplugged: no I/O

  frameCarry_ += deviceFrames * format_.sampleRate / deviceRate;
  const auto frames = static_cast<std::uint32_t>(std::min(std::floor(frameCarry_), static_cast<double>(maxFrames_)));
  frameCarry_ = std::min(frameCarry_ - frames, 1.0);

  if (source_)
    source_->renderOutput(stereo_.data(), IOCycle{sampleTime_, now, format_.sampleRate, frames});
  else
    std::fill_n(stereo_.begin(), std::size_t{frames} * 2, 0.0f);
  const std::uint32_t channels = format_.channelsPerFrame;
  for (std::size_t i = 0; i < frames; ++i)
    for (std::uint32_t c = 0; c < channels; ++c) captured_[i * channels + c] = stereo_[i * 2 + std::min(c, 1u)];

  if (callback_.proc) {
    std::uint32_t flags = 0;
    const AudioTimeStamp stamp{sampleTime_, now, 1.0};
    cycleFrames_ = frames;
    inCycle_ = true;
    callback_.proc(callback_.refCon, &flags, &stamp, kInputElement, frames, nullptr);
    inCycle_ = false;
  }
  sampleTime_ += deviceFrames;
  return static_cast<HostTime>(std::llround(nextDue_));
}

Status InputUnit::render(std::uint32_t*, const AudioTimeStamp*, std::uint32_t bus, std::uint32_t frames,
                         AudioBufferList* data) noexcept {
  if (bus != kInputElement) return kInvalidElement;
  if (!inCycle_) return kCannotDoInCurrentContext;
  if (frames > cycleFrames_) return kTooManyFramesToProcess;
  const std::size_t bytes = std::size_t{frames} * format_.bytesPerFrame;
  if (!data || data->numberBuffers == 0 || !data->buffers[0].data || data->buffers[0].dataByteSize < bytes)
    return status::kParamError;
  if (system_.captureAuthorization().status() != CaptureAuthorization::AuthorizationStatus::authorized)
    return kUnauthorized;
  std::memcpy(data->buffers[0].data, captured_.data(), bytes);
  data->buffers[0].dataByteSize = static_cast<std::uint32_t>(bytes);
  data->buffers[0].numberChannels = format_.channelsPerFrame;
  return status::kOk;
}

}  // namespace pelorin::sim
