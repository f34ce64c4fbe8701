// Following the system: another default output, devices that come and go,
// new sample rates of the real output and of the virtual device, a virtual
// device re-created under a new id, and the computer waking from sleep.
// Every listener runs on the main queue and does nothing once the engine is
// gone.
#include <chrono>

#include "AudioEngine.h"
#include "hal/PropertyAccess.h"

namespace pelorin::audio {

using namespace std::chrono_literals;
using sim::AudioObjectID;

namespace {

constexpr sim::PropertyAddress kDefaultOutputAddress{sim::selector::kDefaultOutput, sim::scope::kGlobal, 0};
constexpr sim::PropertyAddress kDeviceListAddress{sim::selector::kDeviceList, sim::scope::kGlobal, 0};
constexpr sim::PropertyAddress kOutputRateAddress{sim::selector::kNominalSampleRate, sim::scope::kOutput, 0};
constexpr sim::PropertyAddress kGlobalRateAddress{sim::selector::kNominalSampleRate, sim::scope::kGlobal, 0};

// Both bounds are exclusive, so 8000 and 400000 themselves are refused, as is the 0.0 that stands
// for a failed read.
constexpr double kMinDriverRate = 8000.0;
constexpr double kMaxDriverRate = 400000.0;
constexpr auto kWakeRestartDelay = 1500ms;

bool plausibleDriverRate(double rate) { return rate > kMinDriverRate && rate < kMaxDriverRate; }

}  // namespace

sim::AudioObjectTable::ListenerRef AudioEngine::listen(AudioObjectID object, const sim::PropertyAddress& address,
                                                       std::function<void()> onChange, sim::Status* status) {
  std::weak_ptr<bool> weak = alive_;
  return listeners_.add(
      object, address,
      [weak, onChange = std::move(onChange)] {
        // Callbacks capture a raw `this`, so the token has to be tested before onChange touches
        // the engine.
        if (weak.lock()) onChange();
      },
      status);
}

// --- default output and device list -------------------------------------------------------

void AudioEngine::addSystemListeners() {
  listen(sim::kSystemObject, kDefaultOutputAddress, [this] { handleDefaultOutputChange(); });
  listen(sim::kSystemObject, kDeviceListAddress, [this] { handleDeviceListChange(); });
}

void AudioEngine::handleDefaultOutputChange() {
  if (!isRunning_) return;
  const AudioObjectID device =
      sim::getProperty<AudioObjectID>(system_, sim::kSystemObject, kDefaultOutputAddress).value_or(0);
  // 0 means the read failed. The virtual device's own id ends the cycle: a notification caused by
  // setSystemDefaultOutput() below stops here instead of reclaiming again.
  if (device == 0 || device == pelorinDeviceID_) return;
  log_.info("System output changed to %u - %s, reclaiming...", device, deviceName(device).toUtf8().constData());
  refreshOutputDevices();
  // A device the engine does not offer (a conferencing or loopback device)
  // cannot become the real output: the virtual device just takes the
  // default back.
  if (device != selectedOutputDeviceID_ && outputDevices_.contains(device))
    setSelectedOutputDeviceID(device);
  else
    setSystemDefaultOutput(pelorinDeviceID_);
}

// Both lists are refreshed even while the engine is stopped; only the switch needs it running.
// With 41 playing and {41, 52} known, a new list {52, 60} selects 60, {52} selects 52, {41, 52,
// 60} selects 60, and {41} changes nothing.
void AudioEngine::handleDeviceListChange() {
  // Copied before refreshOutputDevices() replaces the list, because newcomers are found by
  // comparing the two. If several arrive at once, the first in list order wins.
  const QList<quint32> before = outputDevices_;
  const AudioObjectID oldReal = realOutputDeviceID_;
  refreshOutputDevices();
  refreshInputDevices();
  if (!isRunning_) return;

  std::optional<AudioObjectID> firstNew;
  for (quint32 device : outputDevices_)
    if (!before.contains(device)) {
      firstNew = device;
      break;
    }
  AudioObjectID target = 0;
  if (!outputDevices_.contains(oldReal)) {
    if (firstNew)
      target = *firstNew;
    else if (!outputDevices_.isEmpty())
      target = outputDevices_.front();
    else
      return;  // nothing left to play on: keep the vanished device until one comes
    log_.info("Output device %u disappeared, switching to %u - %s", oldReal, target,
              deviceName(target).toUtf8().constData());
  } else if (firstNew) {
    target = *firstNew;
    log_.info("New audio device detected: %u - %s, switching", target, deviceName(target).toUtf8().constData());
  } else {
    return;
  }
  setSelectedOutputDeviceID(target);
}

// --- sample rate of the real output ---------------------------------------------------------

void AudioEngine::removeOutputSampleRateListener() {
  // Removal takes the same device, address and reference as the registration, which is why the
  // device id is kept beside the listener. Both are cleared only afterwards.
  if (outputSampleRateListener_ && outputSampleRateListenerDevice_ != 0)
    listeners_.remove(outputSampleRateListenerDevice_, kOutputRateAddress, outputSampleRateListener_);
  outputSampleRateListener_.reset();
  outputSampleRateListenerDevice_ = 0;
}

void AudioEngine::watchOutputSampleRate(AudioObjectID device) {
  removeOutputSampleRateListener();
  if (device == 0) return;
  // This is the baseline that handleOutputSampleRateChange() compares with. An unreadable rate
  // leaves 0.0, so the next notification with a readable positive rate counts as a change.
  lastOutputSampleRate_ = sim::getProperty<double>(system_, device, kOutputRateAddress).value_or(0.0);
  std::weak_ptr<bool> weak = alive_;
  sim::Status status = sim::status::kOk;
  auto listener = listen(
      device, kOutputRateAddress,
      [this, weak, device] {
        // Once more through the queue, as the platform's listener block does.
        mainQueue_.post([this, weak, device] {
          // Tested a second time because the engine may go between the listener's call and this
          // queued task.
          if (weak.lock()) handleOutputSampleRateChange(device);
        });
      },
      &status);
  if (!listener) {
    log_.error("Failed to register output sample rate listener for %u: %d", device, status);
    return;
  }
  outputSampleRateListener_ = std::move(listener);
  outputSampleRateListenerDevice_ = device;
}

// The new rate is stored before the restart, so repeated notifications cost nothing: going from
// 44100 to 48000 restarts the unit once, and a second call at 48000 returns at the comparison.
// Calls arriving while a restart is under way are dropped.
void AudioEngine::handleOutputSampleRateChange(AudioObjectID device) {
  if (!isRunning_ || device == 0 || isRestartingOutput_) return;
  const auto rate = sim::getProperty<double>(system_, device, kOutputRateAddress);
  if (!rate || !(*rate > 0.0) || *rate == lastOutputSampleRate_) return;
  log_.info("Output device %u sample rate %f -> %f Hz, restarting output AUHAL", device, lastOutputSampleRate_, *rate);
  lastOutputSampleRate_ = *rate;
  isRestartingOutput_ = true;
  restartOutputUnit(device, "sample rate change");
  isRestartingOutput_ = false;
  reportLatency();
}

// --- sample rate of the virtual device ------------------------------------------------------

void AudioEngine::watchDriverSampleRate() {
  if (driverRateListener_ && driverRateListenerDevice_ != 0)
    listeners_.remove(driverRateListenerDevice_, kGlobalRateAddress, driverRateListener_);
  driverRateListener_.reset();
  driverRateListenerDevice_ = 0;
  if (pelorinDeviceID_ == 0) return;
  // Takes over the present rate at once, as the listener reports only later changes. The queued
  // task carries no device id: updateDriverSampleRate() reads whichever virtual device is current
  // when it runs.
  updateDriverSampleRate();
  std::weak_ptr<bool> weak = alive_;
  auto listener = listen(pelorinDeviceID_, kGlobalRateAddress, [this, weak] {
    mainQueue_.post([this, weak] {
      if (weak.lock()) updateDriverSampleRate();
    });
  });
  if (!listener) return;
  driverRateListener_ = std::move(listener);
  driverRateListenerDevice_ = pelorinDeviceID_;
}

void AudioEngine::updateDriverSampleRate() {
  if (pelorinDeviceID_ == 0) return;
  // The output scope is asked first and the global scope only if that answer is implausible: 0
  // from the first and 96000 from the second gives 96000. If neither is plausible, the renderer
  // keeps its rate.
  double rate = sim::getProperty<double>(system_, pelorinDeviceID_, kOutputRateAddress).value_or(0.0);
  if (!plausibleDriverRate(rate))
    rate = sim::getProperty<double>(system_, pelorinDeviceID_, kGlobalRateAddress).value_or(0.0);
  const double old = renderer_.driverSampleRate();
  if (!plausibleDriverRate(rate) || rate == old) return;
  log_.info("Driver (virtual device) sample rate %f -> %f Hz", old, rate);
  renderer_.setDriverSampleRate(rate);
  setMicTargetSampleRate(rate);
  renderer_.setPriming();
  // The cushion the render path keeps follows the rate, and with it the latency.
  reportLatency();
}

// --- the virtual device re-created ------------------------------------------------------------

void AudioEngine::revalidateVirtualDevice() {
  // Reached from pollTick() when the device no longer reports itself alive, and from
  // wakeRestart(). If no device is found the old id stays, and a later poll tick can try again.
  if (!isRunning_) return;
  const auto found = findVirtualDevice();
  if (!found) {
    log_.error("Revalidate: Pelorin device not found");
    return;
  }
  const AudioObjectID old = pelorinDeviceID_;
  const bool changed = *found != old;
  log_.info("Revalidating Pelorin device %u -> %u (changed=%s)", old, *found, changed ? "true" : "false");
  setPelorinDeviceID(*found);
  // Listeners are added only for a new id; adding them again for the same one would make each
  // change fire twice. The id is stored beforehand because watchDriverSampleRate() reads it.
  if (changed) {
    addVirtualDeviceListeners(*found);
    setSystemDefaultOutput(*found);
    watchDriverSampleRate();
  }
  updateDriverSampleRate();
  // Mute comes before volume, since syncVolumeFromDriver() returns at once while isMuted_ is set.
  pollMuteState(*found);
  syncVolumeFromDriver(*found);
}

// --- wake from sleep ------------------------------------------------------------------------

void AudioEngine::handleWake() {
  if (!isRunning_) return;
  log_.info("System woke - revalidating audio device and restarting output");
  afterDelay(kWakeRestartDelay, [this] { wakeRestart(); });
}

void AudioEngine::wakeRestart() {
  // Asked again because the engine may have stopped during the 1.5 s since handleWake().
  if (!isRunning_) return;
  // Goes first so that the reclaim further down uses the virtual device's current id.
  revalidateVirtualDevice();
  if (outputAU_) {
    refreshOutputDevices();
    AudioObjectID target = realOutputDeviceID_;
    // The previous output is kept if it is still listed; otherwise the first listed device
    // replaces it, and 0 means there is none.
    if (target == 0 || !outputDevices_.contains(target)) target = outputDevices_.isEmpty() ? 0 : outputDevices_.front();
    if (target == 0) {
      log_.error("Wake: no real output device found");
    } else {
      setRealOutputDeviceID(target);
      // Rate notifications are ignored while this is set; watchOutputSampleRate() then takes a new
      // baseline, so the rate reached during the restart is not mistaken for a later change.
      isRestartingOutput_ = true;
      restartOutputUnit(target, "system wake");
      isRestartingOutput_ = false;
      watchOutputSampleRate(target);  // also reads the target's rate afresh
      setSystemDefaultOutput(pelorinDeviceID_);
      reportLatency();
      log_.info("Wake: restarted output AUHAL on device %u - %s", target, deviceName(target).toUtf8().constData());
    }
  }
  // Runs even when there was no output unit or device to restart.
  setupMicCapture();
}

}  // namespace pelorin::audio
