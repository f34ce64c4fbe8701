// Volume and mute kept equal between the engine and the virtual device, in
// both directions. The device's volume scalar is the master (the system's
// volume keys act on it); the engine follows it, capped by its volume limit.
// A value taken from the device is applied with isApplyingFromDriver_ set,
// so it is not written back; a value the engine writes comes back as an echo
// within 0.0005 and changes nothing.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "AudioEngine.h"
#include "hal/PropertyAccess.h"

namespace pelorin::audio {

using namespace std::chrono_literals;
using sim::AudioObjectID;

namespace {

constexpr sim::PropertyAddress kControlListAddress{sim::selector::kControlList, sim::scope::kGlobal, 0};
constexpr sim::PropertyAddress kLevelScalarAddress{sim::selector::kLevelScalarValue, sim::scope::kGlobal, 0};
constexpr sim::PropertyAddress kMuteAddress{sim::selector::kMute, sim::scope::kOutput, 0};
constexpr sim::PropertyAddress kMainVolumeAddress{sim::selector::kVirtualMainVolume, sim::scope::kOutput, 0};
constexpr sim::PropertyAddress kFirstChannelVolumeAddress{sim::selector::kVolumeScalar, sim::scope::kOutput, 1};
constexpr sim::PropertyAddress kAliveAddress{sim::selector::kDeviceIsAlive, sim::scope::kGlobal, 0};

constexpr auto kVolumeSyncDelay = 50ms;
constexpr auto kMutePollFirst = 500ms;
constexpr auto kMutePollPeriod = 250ms;
constexpr double kVolumeThreshold = 0.0005;

// The console lines go to standard output, apart from the log.
void console(const std::string& line) {
  std::fputs(line.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

const char* flag(bool value) { return value ? "true" : "false"; }

}  // namespace

// --- engine -> device ----------------------------------------------------------------------

void AudioEngine::setVirtualDeviceVolume(AudioObjectID device, float value) {
  const auto controls = sim::getArrayProperty<AudioObjectID>(system_, device, kControlListAddress);
  if (!controls) return;
  for (AudioObjectID control : *controls)
    if (sim::setProperty(system_, control, kLevelScalarAddress, value) == sim::status::kOk) return;
}

void AudioEngine::writeVirtualDeviceMute(bool muted) {
  sim::setProperty(system_, pelorinDeviceID_, kMuteAddress, std::uint32_t{muted ? 1u : 0u});
}

// --- device -> engine ----------------------------------------------------------------------

void AudioEngine::startVirtualDeviceMonitoring(AudioObjectID device) {
  addVirtualDeviceListeners(device);
  startMutePollTimer();
  if (!registeredForWakeNotifications_) {
    registeredForWakeNotifications_ = true;
    std::weak_ptr<bool> weak = alive_;
    auto& center = workspace::WakeNotifications::shared();
    const auto token = center.addObserver(mainQueue_, [this, weak] {
      if (weak.lock()) handleWake();
    });
    // The deleter runs when the engine goes, also for the null pointer.
    wakeObservation_ = std::shared_ptr<void>(nullptr, [&center, token](void*) { center.removeObserver(token); });
  }
  log_.info("Listening for Pelorin volume changes on device %u", device);
}

void AudioEngine::addVirtualDeviceListeners(AudioObjectID device) {
  listen(device, kMainVolumeAddress, [this, device] { scheduleVolumeSync(device); });
  listen(device, kMuteAddress, [this, device] {
    console("[Pelorin] Mute listener fired");
    pollMuteState(device);
  });
  listen(device, kFirstChannelVolumeAddress, [this, device] { scheduleVolumeSync(device); });
}

void AudioEngine::scheduleVolumeSync(AudioObjectID device) {
  if (volumeSyncWorkItem_) mainQueue_.cancel(volumeSyncWorkItem_);
  std::weak_ptr<bool> weak = alive_;
  volumeSyncWorkItem_ = mainQueue_.postAfter(kVolumeSyncDelay, [this, weak, device] {
    if (!weak.lock()) return;
    volumeSyncWorkItem_ = 0;
    pollMuteState(device);
    if (!isMuted_) syncVolumeFromDriver(device);
  });
}

void AudioEngine::startMutePollTimer() {
  if (mutePollStartTimer_) mainQueue_.cancel(mutePollStartTimer_);
  if (mutePollTimer_) mainQueue_.cancel(mutePollTimer_);
  mutePollTimer_ = 0;
  std::weak_ptr<bool> weak = alive_;
  // First tick 0.5 s from now, then every 0.25 s.
  mutePollStartTimer_ = mainQueue_.postAfter(kMutePollFirst - kMutePollPeriod, [this, weak] {
    if (!weak.lock()) return;
    mutePollStartTimer_ = 0;
    mutePollTimer_ = mainQueue_.repeatEvery(kMutePollPeriod, [this, weak] {
      if (weak.lock()) pollTick();
    });
  });
}

void AudioEngine::pollTick() {
  if (!isRunning_ || pelorinDeviceID_ == 0) return;
  checkOutputRing();  // also while the meter timer rests
  const auto alive = sim::getProperty<std::uint32_t>(system_, pelorinDeviceID_, kAliveAddress);
  if (!alive || *alive == 0) {
    revalidateVirtualDevice();
    return;
  }
  pollMuteState(pelorinDeviceID_);
  if (!isMuted_) syncVolumeFromDriver(pelorinDeviceID_);
}

void AudioEngine::pollMuteState(AudioObjectID device) {
  const auto value = sim::getProperty<std::uint32_t>(system_, device, kMuteAddress);
  if (!value) {
    console("[Pelorin] pollMuteState: failed to read mute, status=" + std::to_string(value.error()));
    return;
  }
  const bool deviceMuted = *value != 0;
  if (deviceMuted == isMuted_) return;
  console(std::string("[Pelorin] pollMuteState: mute changed driver=") + flag(deviceMuted) + " app=" + flag(isMuted_));
  isApplyingFromDriver_ = true;
  if (deviceMuted) {
    preMuteVolume_ = volume_;
    setMuted(true);
  } else {
    setMuted(false);
    syncVolumeFromDriver(device);
  }
  isApplyingFromDriver_ = false;
}

void AudioEngine::syncVolumeFromDriver(AudioObjectID device) {
  if (isMuted_) return;
  const auto controls = sim::getArrayProperty<AudioObjectID>(system_, device, kControlListAddress);
  if (!controls) return;
  std::optional<float> scalar;
  for (AudioObjectID control : *controls) {
    if (const auto value = sim::getProperty<float>(system_, control, kLevelScalarAddress)) {
      scalar = *value;
      break;
    }
  }
  if (!scalar) return;
  // The device's scalar stops at 1.0, so a device at its top stands for "1.0
  // or more": an engine volume above 1.0 stays (within the limit) instead of
  // being pulled down to 1.0 by its own echo.
  const double source = (*scalar >= 1.0f && volume_ > 1.0) ? volume_ : static_cast<double>(*scalar);
  const double target = std::min(maxVolume_, source);
  if (!(std::abs(target - volume_) > kVolumeThreshold)) return;
  isApplyingFromDriver_ = true;
  setVolume(target);
  isApplyingFromDriver_ = false;
}

}  // namespace pelorin::audio
