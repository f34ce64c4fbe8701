// The microphone: the virtual device's input is served from the microphone
// ring, which the engine fills from the selected physical microphone only
// while some application reads the virtual input. The driver counts every
// read in the ring's readCycles; every third meter tick (about every 0.1 s)
// the gating step looks at it and starts or releases the capture unit.
#include <QUrl>
#include <cmath>

#include "AudioEngine.h"
#include "RingFolder.h"
#include "hal/PropertyAccess.h"

namespace pelorin::audio {

using sim::AudioObjectID;
using Authorization = sim::CaptureAuthorization::AuthorizationStatus;

namespace {

// The third idle step in a row releases the microphone, about 0.3 s after the last read.
constexpr int kIdleStepsLimit = 3;
// Each step lowers the count before testing it, so a value of 5 skips four steps and lets the
// fifth try again, about 0.5 s later.
constexpr int kRestartBackoffSteps = 5;
constexpr std::int64_t kRenderFailLimit = 30;
// In Hz: a reported 48000.3 against 48000 is taken as the same rate, while 44100 against 48000 is
// a change.
constexpr double kRateTolerance = 0.5;
constexpr const char* kPrivacySettingsURL = "x-apple.systempreferences:com.apple.preference.security?Privacy_Microphone";

// Adapts the plain function pointer that the renderer calls to the unit's method. The void pointer
// must be the InputUnit pointer given to prepare, and that unit must live as long as callbacks can
// run.
sim::Status renderInputUnit(void* unit, std::uint32_t* actionFlags, const sim::AudioTimeStamp* timeStamp,
                            std::uint32_t bus, std::uint32_t frames, sim::AudioBufferList* data) {
  return static_cast<sim::InputUnit*>(unit)->render(actionFlags, timeStamp, bus, frames, data);
}

}  // namespace

// --- arming and permission ------------------------------------------------------------

void AudioEngine::setupMicCapture() {
  // Armed or not, the gating decides whether the meter timer runs.
  struct CadenceUpdate {
    AudioEngine& engine;
    // A destructor covers every early return below, and runs after micGatingEnabled_ has its final
    // value.
    ~CadenceUpdate() { engine.updateMeterCadence(); }
  } cadenceUpdate{*this};
  // Starts from a released, disarmed state, so the method can be called again after any change. It
  // never starts the capture unit itself; a later gating step does that once reads are seen.
  stopMicCapture();
  micGatingEnabled_ = false;
  micConsumerIdleTicks_ = 0;
  if (!micEnabled_) {
    log_.info("Mic capture: microphone disabled, releasing device");
    return;
  }
  if (selectedInputDeviceID_ == 0) {
    log_.info("Mic capture: no input device selected, skipping setup");
    return;
  }
  if (isVirtualDevice(selectedInputDeviceID_)) {
    log_.info("Mic capture: selected device is Pelorin itself, skipping to avoid loopback");
    return;
  }
  const Authorization status = system_.captureAuthorization().status();
  log_.info("Mic capture: authorization status = %ld (0=notDetermined,1=restricted,2=denied,3=authorized)",
            static_cast<long>(status));
  if (status == Authorization::notDetermined) {
    // Setup ends unarmed here. If access is granted while the engine runs, the answer calls
    // setupMicCapture again, which then takes the authorized branch.
    requestMicrophonePermission();
  } else if (status == Authorization::authorized) {
    setMicPermissionDenied(false);
    mapMicRing();
    // Reads made before arming must not count as use. Armed at 500, a next value of 500 is idle
    // and 501 is consumption.
    lastMicReadCycles_ = micRing_.readCycles();
    micGatingEnabled_ = true;
    log_.info("Mic capture: armed, gating on virtual mic consumption");
  } else {
    setMicPermissionDenied(true);
    log_.error("Mic capture: microphone permission denied; enable it in System Settings");
  }
}

// Acts on the present status and asks the user only when it is undetermined. After a refusal it
// opens the settings instead, and when access already exists it only arms the capture.
void AudioEngine::requestMicrophonePermission() {
  sim::CaptureAuthorization& authorization = system_.captureAuthorization();
  switch (authorization.status()) {
    case Authorization::restricted:
    case Authorization::denied:
      setMicPermissionDenied(true);
      openMicrophonePrivacySettings();
      return;
    case Authorization::authorized:
      setMicPermissionDenied(false);
      if (isRunning_) setupMicCapture();
      return;
    case Authorization::notDetermined:
      break;
  }
  log_.info("Mic capture: requesting microphone access (prompt should appear)");
  std::weak_ptr<bool> weak = alive_;
  // The queue is captured separately so that the callback can post without reading the engine,
  // which may be gone when the answer comes.
  authorization.requestAccess([this, weak, &queue = mainQueue_](bool granted) {
    // The answer may come on any thread: handle it on the main queue.
    queue.post([this, weak, granted] {
      if (!weak.lock()) return;
      log_.info("Mic capture: requestAccess returned granted=%s", granted ? "true" : "false");
      setMicPermissionDenied(!granted);
      // An engine that was stopped in the meantime only records the answer; the microphone is not
      // armed for it.
      if (granted && isRunning_) setupMicCapture();
    });
  });
}

void AudioEngine::openMicrophonePrivacySettings() {
  const QUrl url(QString::fromUtf8(kPrivacySettingsURL), QUrl::StrictMode);
  if (!url.isValid()) return;
  system_.captureAuthorization().openSettings(kPrivacySettingsURL);
}

void AudioEngine::setMicPermissionDenied(bool denied) {
  // The signal is sent only on a real change, so setting the same value again is harmless.
  if (micPermissionDenied_ == denied) return;
  micPermissionDenied_ = denied;
  emit micPermissionDeniedChanged();
}

// --- gating -----------------------------------------------------------------------------

void AudioEngine::micGatingTick() {
  // Ticks while disarmed are not counted, so the counter goes on from where it stood when gating
  // is armed again.
  if (!micGatingEnabled_ || !micEnabled_) return;
  if (++micGatingTickCounter_ < kGatingEveryTicks) return;
  micGatingTickCounter_ = 0;
  micGatingStep();
}

void AudioEngine::micGatingStep() {
  if (!micGatingEnabled_ || !micEnabled_) return;
  if (micRestartBackoffTicks_ > 0) --micRestartBackoffTicks_;
  mapMicRing();  // the driver may have created the file anew
  const std::int64_t cycles = micRing_.readCycles();
  // Any difference counts, not just a larger value. When mapMicRing has just mapped a new file it
  // has also reset lastMicReadCycles_, so a counter that begins anew is not mistaken for a read.
  const bool consumed = cycles != lastMicReadCycles_;
  lastMicReadCycles_ = cycles;
  if (consumed)
    micConsumedStep();
  else
    micIdleStep();
}

void AudioEngine::micConsumedStep() {
  micConsumerIdleTicks_ = 0;
  if (inputAU_) {
    // The unit is not rebuilt on the spot. It is stopped and the back-off set, and a later step
    // that still sees reads starts a new one, which keeps a failing device from being restarted at
    // every step.
    if (micRenderer_.renderFailCount() >= kRenderFailLimit) {
      log_.error("Mic capture: render failing while virtual mic is in use, rebuilding capture unit");
      micRenderer_.resetRenderFailCount();
      stopMicCapture();
      micRestartBackoffTicks_ = kRestartBackoffSteps;
    }
    return;
  }
  // The authorization is read afresh for each start, since it may have changed after arming.
  if (micRestartBackoffTicks_ != 0 || system_.captureAuthorization().status() != Authorization::authorized) return;
  log_.info("Virtual mic consumption detected, starting capture");
  // The selected device may have gone since it was chosen; the refresh picks a fallback before the
  // start uses the selection.
  if (selectedInputDeviceID_ == 0 || !inputDevices_.contains(selectedInputDeviceID_)) refreshInputDevices();
  startMicCapture();
  // startMicCapture returns nothing; an empty inputAU_ is the sign that it failed.
  if (!inputAU_) micRestartBackoffTicks_ = kRestartBackoffSteps;
}

void AudioEngine::micIdleStep() {
  if (!inputAU_) return;
  if (screenMicHeld_) {
    micConsumerIdleTicks_ = 0;  // a screen recording still listens
    return;
  }
  // Only consecutive idle steps count, because a consumed step sets the counter back to 0. Counts
  // 1 and 2 return here and 3 goes on to stop.
  if (++micConsumerIdleTicks_ < kIdleStepsLimit) return;
  log_.info("Virtual mic idle, stopping capture (releasing physical mic)");
  stopMicCapture();
  // Cleared after the stop, so that the last measured level does not linger while nothing is
  // captured.
  micPeak_.store(0.0f, std::memory_order_relaxed);
  micConsumerIdleTicks_ = 0;
}

// Letting go only clears the flag: the unit is released by micIdleStep after the usual idle steps,
// or stays if an application still reads. The flag is also set when no start is possible, and then
// protects a unit that starts later.
void AudioEngine::holdMicForScreenRecording(bool held) {
  screenMicHeld_ = held;
  // Only a microphone the engine may use: switched on, a real device
  // selected, access granted (all of which arm the gating).
  if (!held || inputAU_ || !isRunning_ || !micGatingEnabled_ || !micEnabled_) return;
  if (system_.captureAuthorization().status() != Authorization::authorized) return;
  log_.info("Screen recording reads the microphone, starting capture");
  startMicCapture();
}

// --- the capture unit -------------------------------------------------------------------

double AudioEngine::micCaptureRateOf(AudioObjectID device) const {
  const auto rate =
      sim::getProperty<double>(system_, device, {sim::selector::kNominalSampleRate, sim::scope::kInput, 0});
  // A failed read or a rate of 0 falls back to the default, so the stream format always gets a
  // positive rate.
  return rate && *rate > 0 ? *rate : MicInputRenderer::kDefaultSampleRate;
}

// The largest block the device can hand the input callback: the scratch
// buffer is sized for it here, never in the callback.
std::uint32_t AudioEngine::micMaxBufferFrames(AudioObjectID device) const {
  constexpr std::uint32_t kLargestPlausible = 1u << 16;
  double frames = 0;
  if (const auto range = sim::getProperty<plugin::ValueRange>(
          system_, device, sim::globalAddress(sim::selector::kBufferFrameSizeRange)))
    frames = range->maximum;
  // The larger of the range's maximum and the current size wins: 4096 and 512 give 4096. If
  // neither can be read, the default scratch size is used, and a reported 200000 is capped at
  // 65536.
  if (const auto current = sim::getProperty<std::uint32_t>(system_, device,
                                                             sim::globalAddress(sim::selector::kBufferFrameSize)))
    frames = std::max(frames, static_cast<double>(*current));
  // Written as a negated comparison so that a NaN from the device also takes the default.
  if (!(frames > 0)) return MicInputRenderer::kScratchFrames;
  return static_cast<std::uint32_t>(std::min(frames, static_cast<double>(kLargestPlausible)));
}

// inputAU_ is set only after every required step has succeeded, so a non-null inputAU_ means a
// unit that was started. On an early return the local unique_ptr destroys the half-built unit.
void AudioEngine::startMicCapture() {
  stopMicCapture();
  mapMicRing();
  if (!micRing_.writable()) log_.error("Failed to open mic shared memory - driver not running?");
  if (!system_.hasComponent(sim::component::kHALOutput)) {
    log_.error("Mic capture: could not find HALOutput component");
    return;
  }
  auto created = system_.newInputUnit(sim::component::kHALOutput);
  if (!created) {
    log_.error("Mic capture: AudioComponentInstanceNew failed: %d", created.error());
    return;
  }
  std::unique_ptr<sim::InputUnit> unit = std::move(*created);
  const double rate = micCaptureRateOf(selectedInputDeviceID_);
  if (!configureInputUnit(*unit, rate)) return;

  // The renderer must be ready before the unit starts, as callbacks may arrive from then on. It
  // gets a raw pointer, so each failure path below releases the renderer before the unit is
  // destroyed.
  micRenderer_.prepare(&renderInputUnit, unit.get(), rate, micMaxBufferFrames(selectedInputDeviceID_));
  sim::Status s = unit->initialize();
  if (s != sim::status::kOk) {
    log_.error("Mic capture: AudioUnitInitialize failed: %d", s);
    micRenderer_.release();
    return;
  }
  s = unit->start();
  if (s != sim::status::kOk) {
    log_.error("Mic capture: AudioOutputUnitStart failed: %d", s);
    unit->uninitialize();
    micRenderer_.release();
    return;
  }
  inputAU_ = std::move(unit);
  currentMicDeviceID_ = selectedInputDeviceID_;
  // Failures of an earlier unit must not count towards the limit of the new one.
  micRenderer_.resetRenderFailCount();
  watchMicDevice(currentMicDeviceID_);
  log_.info("Mic capture started on device %u - %s at %f Hz", currentMicDeviceID_,
            deviceName(currentMicDeviceID_).toUtf8().constData(), rate);
}

// Only a failure to set the device returns false. The other settings log their failure and leave
// it to initialize and start to succeed or not.
bool AudioEngine::configureInputUnit(sim::InputUnit& unit, double captureRate) {
  sim::Status s = unit.setEnableIO(sim::scope::kInput, sim::InputUnit::kInputElement, true);
  if (s != sim::status::kOk) log_.error("Mic capture: EnableIO input failed: %d", s);
  s = unit.setEnableIO(sim::scope::kOutput, sim::InputUnit::kOutputElement, false);
  if (s != sim::status::kOk) log_.error("Mic capture: DisableIO output failed: %d", s);
  s = unit.setCurrentDevice(selectedInputDeviceID_);
  if (s != sim::status::kOk) {
    log_.error("Mic capture: set CurrentDevice failed: %d", s);
    return false;
  }
  // The output scope of the input element is the format in which captured samples are handed over:
  // one float channel. Its rate must be the one given to micRenderer_.prepare.
  s = unit.setStreamFormat(sim::scope::kOutput, sim::InputUnit::kInputElement,
                           sim::StreamFormat::interleavedFloat(captureRate, 1));
  if (s != sim::status::kOk) log_.error("Mic capture: set StreamFormat failed: %d", s);
  s = unit.setInputCallback(sim::scope::kGlobal, 0, {&MicInputRenderer::captureMicInput, &micRenderer_});
  if (s != sim::status::kOk) log_.error("Mic capture: set InputCallback failed: %d", s);
  return true;
}

// Also works when nothing is running, so callers use it freely as a first step. The unit is
// stopped before the renderer is released, because its callback uses the renderer.
void AudioEngine::stopMicCapture() {
  removeMicDeviceListeners();
  if (inputAU_) {
    inputAU_->stop();  // no callback runs after this
    inputAU_->uninitialize();
    inputAU_.reset();
  }
  micRenderer_.release();
  currentMicDeviceID_ = 0;
}

// --- the ring file ------------------------------------------------------------------------

void AudioEngine::mapMicRing() {
  const std::string path = ring::ringFilePath(ring::kMicRingName);
  if (micRing_.check(path) != MicRingMapping::Check::Changed) return;
  // Remapping replaces the memory that the callback writes to, so the unit is stopped and the ring
  // detached first. If the remap fails, the renderer is left without a ring. A running capture is
  // not resumed here; the gating starts it again.
  if (inputAU_) stopMicCapture();
  micRenderer_.attachRing(nullptr);
  if (!micRing_.remap(path)) {
    log_.error("Mic SHM: failed to map %s", path.c_str());
    return;
  }
  micRenderer_.attachRing(micRing_.writable());
  // The new file has its own counter, so the old value would look like a read.
  lastMicReadCycles_ = micRing_.readCycles();
  log_.info("Mic SHM mapped (inode %llu)", static_cast<unsigned long long>(micRing_.inode()));
}

// --- the input device ---------------------------------------------------------------------

void AudioEngine::watchMicDevice(AudioObjectID device) {
  removeMicDeviceListeners();
  std::weak_ptr<bool> weak = alive_;
  // Kept as a shared object because removal is given the same listener that was added. It only
  // posts to the main queue, and the check there is skipped once the engine is gone.
  auto listener = std::make_shared<const sim::AudioObjectTable::Listener>(
      [this, weak, &queue = mainQueue_](AudioObjectID, const std::vector<sim::PropertyAddress>&) {
        queue.post([this, weak] {
          if (weak.lock()) checkMicDevice();
        });
      });
  for (FourCC selector : {sim::selector::kDeviceIsAlive, sim::selector::kNominalSampleRate})
    system_.addPropertyListener(device, sim::globalAddress(selector), mainQueue_, listener);
  micDeviceListener_ = std::move(listener);
  // The device is remembered with its listener, so that removal reaches the right one even after
  // the selection has changed.
  micDeviceListenerID_ = device;
}

void AudioEngine::removeMicDeviceListeners() {
  if (micDeviceListener_ && micDeviceListenerID_ != 0)
    for (FourCC selector : {sim::selector::kDeviceIsAlive, sim::selector::kNominalSampleRate})
      system_.removePropertyListener(micDeviceListenerID_, sim::globalAddress(selector), micDeviceListener_);
  micDeviceListener_.reset();
  micDeviceListenerID_ = 0;
}

void AudioEngine::checkMicDevice() {
  // A notification may be handled after capture has stopped; there is then nothing to check.
  if (!inputAU_ || micDeviceListenerID_ == 0) return;
  const AudioObjectID device = micDeviceListenerID_;
  const auto alive = sim::getProperty<std::uint32_t>(system_, device, sim::globalAddress(sim::selector::kDeviceIsAlive));
  // A failed read counts as dead, just like a value of 0.
  if (alive && *alive != 0) {
    const auto rate =
        sim::getProperty<double>(system_, device, {sim::selector::kNominalSampleRate, sim::scope::kInput, 0});
    if (rate && *rate > 0 && std::fabs(*rate - micRenderer_.captureSampleRate()) > kRateTolerance) {
      log_.info("Mic capture: input device sample rate changed to %f Hz, rebuilding capture unit", *rate);
      // No back-off is set, so the next step that sees reads can start a unit at the new rate.
      stopMicCapture();
    }
    return;
  }
  log_.error("Mic capture: input device died, releasing capture unit");
  stopMicCapture();
  // Runs after the stop. If the dead device has left the list, this selects a fallback, and the
  // next step that sees reads starts on it.
  refreshInputDevices();
}

}  // namespace pelorin::audio
