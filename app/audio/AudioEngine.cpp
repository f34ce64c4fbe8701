/*
 * Wires the engine's parts together, runs its meter timer and holds the setters of its published
 * state. A setter stores the value, emits on a change and passes it on where needed: to the
 * mirrors the render thread reads, the virtual device or the screen recorder. meterTick() works
 * the other way, bringing peaks to the views; it also carries the stem and reverb switches, after
 * which updateMeterCadence() picks the next rate. Timers and posted tasks hold alive_ weakly and
 * do nothing once it is gone.
 */
#include "AudioEngine.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "ControlRoutes.h"

namespace pelorin::audio {

using namespace std::chrono_literals;

// Members are initialised in the order the header declares them, not in the order written here.
// The renderer takes the mirrors and the equalizer's filter bank, and the monitor takes
// workspace_, so those must stay declared before their users.
AudioEngine::AudioEngine(sim::AudioSystem& system, MainQueue& mainQueue, QObject* parent)
    : QObject(parent),
      system_(system),
      mainQueue_(mainQueue),
      equalizer_(std::make_unique<Equalizer>()),
      spectrumAnalyzer_(std::make_unique<SpectrumAnalyzer>(4096)),
      spatialAudio_(std::make_unique<SpatialAudioEngine>()),
      recorder_(std::make_unique<AudioRecorder>(mainQueue)),
      screenRecorder_(std::make_unique<recording::ScreenRecorder>()),
      recordingHistory_(std::make_unique<RecordingHistory>(RecordingHistory::defaultStorageURL())),
      hotkeyManager_(std::make_unique<HotkeyManager>()),
      stereoEQ_(std::make_unique<StereoEqualizer>()),
      auHost_(std::make_unique<AUHostManager>(units::ComponentRegistry::system(), mainQueue)),
      httpServer_(std::make_unique<HTTPServer>()),
      nowPlaying_(createNowPlaying(mainQueue, workspace_)),
      stemSeparator_(std::make_unique<stems::StemSeparator>(mainQueue)),
      presets_(builtInPresets()),
      reverb_(units::ComponentRegistry::system()),
      renderer_(mirrors_, equalizer_->filterBank()) {
  recordingHistory_->load();
  screenAudioSource_ = std::make_shared<recording::TapAudioSource>(
      screenAudioTap_, recording::TapAudioSource::Options{
                           .renderClockNow = [this] { return static_cast<std::int64_t>(system_.clock().now()); },
                       });
  capture::setSystemAudioSource(screenAudioSource_);
  // The tap travels as an untyped pointer beside a lambda without captures, which can serve as a
  // plain function pointer. The cast must match the type of screenMicTap_ passed below.
  micRenderer_.setCaptureTap(
      [](void* tap, const float* mono, std::uint32_t frames) noexcept {
        static_cast<recording::RecordingTap*>(tap)->pushMono(mono, frames);
      },
      &screenMicTap_);
  std::weak_ptr<bool> alive = alive_;
  screenMicSource_ = std::make_shared<recording::TapAudioSource>(
      screenMicTap_, recording::TapAudioSource::Options{
                         .sampleRate = [this] { return screenMicRate_.load(); },
                         .onActive =
                             [this, alive, &queue = mainQueue_](bool active) {
                               // Started and stopped from the capture's threads.
                               queue.post([this, alive, active] {
                                 if (alive.lock()) holdMicForScreenRecording(active);
                               });
                             },
                     });
  capture::setMicrophoneSource(screenMicSource_);
  // The renderer gets bare pointers to objects the engine owns. They are handed over before
  // setup() brings up the output path.
  renderer_.setStemBuffers(&stemSeparator_->buffers());
  renderer_.setReverbStage(&reverb_);
  renderer_.setEffectChain(auHost_.get());
  renderer_.setSpectrum(spectrumAnalyzer_.get());
  // Nothing shows the application list until a view opens.
  nowPlaying_->setObserved(false);
  // A switched stem separator or reverb wakes the meter timer to carry it.
  connect(stemSeparator_.get(), &stems::StemSeparator::isEnabledChanged, this, &AudioEngine::updateMeterCadence);
  connect(spatialAudio_.get(), &SpatialAudioEngine::isEnabledChanged, this, &AudioEngine::updateMeterCadence);

  // The device lists are filled before setup() and before the final syncScreenRecorderMic(), which
  // looks up the selected microphone.
  refreshOutputDevices();
  refreshInputDevices();

  std::weak_ptr<bool> weak = alive_;
  hotkeyManager_->onAction = [this, weak](HotkeyAction action) {
    if (weak.lock()) handleHotkey(action);
  };

  setup();
  hotkeyManager_->startListening();
  shell::installControlRoutes(*httpServer_, *this);
  httpServer_->configure(this);
  syncScreenRecorderMic();
}

AudioEngine::~AudioEngine() {
  stop();
  // The capture sources are global to the program, so each is cleared only if it is still the one
  // this engine installed; a source set later by someone else stays.
  if (capture::systemAudioSource() == screenAudioSource_) capture::setSystemAudioSource(nullptr);
  if (capture::microphoneSource() == screenMicSource_) capture::setMicrophoneSource(nullptr);
  // Dropped before the members are destroyed, so that a task which still fires finds the engine
  // gone.
  alive_.reset();
}

void AudioEngine::afterDelay(MainQueue::Duration delay, std::function<void()> task) {
  std::weak_ptr<bool> weak = alive_;
  mainQueue_.postAfter(delay, [weak, task = std::move(task)] {
    if (weak.lock()) task();
  });
}

// --- meter timer ------------------------------------------------------------------------

void AudioEngine::startMeterTimer() {
  // Cancelling first makes a repeated start safe to call: the 50 ms wait begins again and one
  // timer remains.
  cancelMeterTimer();
  std::weak_ptr<bool> weak = alive_;
  meterStartTimer_ = mainQueue_.postAfter(50ms, [this, weak] {
    if (!weak.lock()) return;
    // Must be zero before the tick, because updateMeterCadence(), called at the end of
    // meterTick(), returns early while a start is pending and the repeating timer would not be set
    // up.
    meterStartTimer_ = 0;
    meterTick();
  });
}

void AudioEngine::cancelMeterTimer() {
  if (meterStartTimer_) mainQueue_.cancel(meterStartTimer_);
  if (meterTimer_) mainQueue_.cancel(meterTimer_);
  // An id of 0 means no timer. The cadence goes back to off along with them, so that a later
  // updateMeterCadence() sees a difference and creates the timer anew.
  meterStartTimer_ = meterTimer_ = 0;
  meterCadence_ = MeterCadence::off;
}

// The meters tick at 30 Hz only while a view shows them or a switch waits to
// be carried to the render thread. Otherwise only the microphone's gating
// needs the timer, at the rate it acts (every third meter tick); with
// nothing to do the timer stops.
AudioEngine::MeterCadence AudioEngine::wantedMeterCadence() const {
  if (!isRunning_) return MeterCadence::off;
  // A switch is pending while its mirror differs from the object's own state. Turning the reverb
  // on with no view showing asks for the meters rate; the next tick stores the mirror, the two
  // agree again, and the cadence falls back to gating or off.
  const bool switchPending =
      mirrors_.audioStemEnabled.load(std::memory_order_relaxed) != stemSeparator_->isEnabled() ||
      mirrors_.audioSpatialEnabled.load(std::memory_order_relaxed) != spatialAudio_->isEnabled();
  if (!viewsShowing_.empty() || switchPending) return MeterCadence::meters;
  if (micGatingEnabled_ && micEnabled_) return MeterCadence::gating;
  return MeterCadence::off;
}

void AudioEngine::updateMeterCadence() {
  if (meterStartTimer_) return;  // the first tick decides
  const MeterCadence wanted = wantedMeterCadence();
  if (wanted == meterCadence_) return;
  if (meterTimer_) mainQueue_.cancel(meterTimer_);
  meterTimer_ = 0;
  meterCadence_ = wanted;
  // The control API reports the microphone's level also while the meters rest.
  if (wanted != MeterCadence::meters) setDisplayMicPeak(micPeak_.load(std::memory_order_relaxed));
  std::weak_ptr<bool> weak = alive_;
  if (wanted == MeterCadence::meters) {
    // One second over 30 is about 33 ms between ticks.
    meterTimer_ = mainQueue_.repeatEvery(std::chrono::duration_cast<MainQueue::Duration>(1s) / 30, [this, weak] {
      if (weak.lock()) meterTick();
    });
  } else if (wanted == MeterCadence::gating) {
    // Three thirtieths of a second: the gating step runs every 100 ms. It calls micGatingStep()
    // directly, since this timer has already slowed to the gating's own rate.
    meterTimer_ = mainQueue_.repeatEvery(kGatingEveryTicks * std::chrono::duration_cast<MainQueue::Duration>(1s) / 30,
                                         [this, weak] {
                                           if (!weak.lock()) return;
                                           // The control API reports the microphone's level.
                                           setDisplayMicPeak(micPeak_.load(std::memory_order_relaxed));
                                           micGatingStep();
                                         });
  }
}

void AudioEngine::setViewShowing(const void* view, bool showing) {
  // The view's address serves only as a key. Showing a view twice, or hiding one that was not
  // shown, changes nothing and ends here.
  const bool changed = showing ? viewsShowing_.insert(view).second : viewsShowing_.erase(view) > 0;
  if (!changed) return;
  nowPlaying_->setObserved(!viewsShowing_.empty());
  // Read before the cadence is updated, so that the extra tick below runs only when the meters
  // were resting, not when a second view joins the first.
  const bool wasTicking = meterCadence_ == MeterCadence::meters;
  updateMeterCadence();
  // A view that opens shows the levels of now, not of its first tick.
  if (!wasTicking && meterCadence_ == MeterCadence::meters) meterTick();
}

void AudioEngine::meterTick() {
  setDisplayOutputPeak(renderer_.outputPeak());
  setDisplayMicPeak(micPeak_.load(std::memory_order_relaxed));
  mirrors_.audioStemEnabled.store(stemSeparator_->isEnabled(), std::memory_order_relaxed);
  mirrors_.audioSpatialEnabled.store(spatialAudio_->isEnabled(), std::memory_order_relaxed);
  spectrumAnalyzer_->publish();
  checkOutputRing();
  micGatingTick();
  // Last, because the stores above settle any pending switch; asked earlier, it would keep the
  // meters rate for a switch already carried.
  updateMeterCadence();
}

// --- stop ------------------------------------------------------------------------------

void AudioEngine::stop() {
  // The timers go first, so no tick runs after the peaks are set to zero and puts a level back.
  cancelMeterTimer();
  setDisplayOutputPeak(0.0f);
  setDisplayMicPeak(0.0f);
  removeOutputSampleRateListener();
  shmWritePtr_ = nullptr;
  // The unit is uninitialised and destroyed only when its stop() let the render thread finish.
  // Otherwise outputAU_ keeps it, because a render block that has not returned may still use it.
  if (outputAU_ && !outputRenderLetGo(outputAU_->stop(), "stop")) {
    outputAU_->uninitialize();
    outputAU_.reset();
  }
  stopMicCapture();
  hotkeyManager_->stopListening();
  if (recorder_->isRecording()) recorder_->stopRecording();
  // Give the default output back only when the engine took it, and never to
  // "no device".
  if (realOutputDeviceID_ != 0 && tookDefaultOutput_) {
    setSystemDefaultOutput(realOutputDeviceID_);
    // Cleared so that the destructor's stop(), after an earlier explicit one, does not set the
    // default output a second time.
    tookDefaultOutput_ = false;
  }
  setRunning(false);
}

// --- published properties -----------------------------------------------------------------

void AudioEngine::setPresets(std::vector<EqualizerPreset> presets) {
  presets_ = std::move(presets);  // lists of presets are not compared
  emit presetsChanged();
}

void AudioEngine::setCurrentPresetIndex(int index) {
  if (currentPresetIndex_ == index) return;
  currentPresetIndex_ = index;
  emit currentPresetIndexChanged();
}

namespace {
// Bitwise equality, so that NaN written over NaN counts as unchanged.
bool sameValue(double a, double b) { return a == b || (a != a && b != b); }
}  // namespace

void AudioEngine::setVolume(double volume) {
  if (!sameValue(volume_, volume)) {
    volume_ = volume;
    emit volumeChanged();
  }
  // Stored even when the value did not change. Relaxed order is enough, as the mirror is a single
  // value that announces no other data.
  mirrors_.audioVolume.store(volume_, std::memory_order_relaxed);
  // While a change coming from the driver is being applied, it is not written back to the device,
  // which would echo it. The device takes 0 to 1: a volume of 1.5 reaches the mirror as 1.5 but
  // the device as 1.0. NaN needs its own test, since std::clamp would hand it through; it becomes
  // 0.
  if (!isApplyingFromDriver_ && pelorinDeviceID_ != 0)
    setVirtualDeviceVolume(pelorinDeviceID_, static_cast<float>(std::clamp(std::isnan(volume_) ? 0.0 : volume_, 0.0, 1.0)));
}

void AudioEngine::setMuted(bool muted) {
  if (isMuted_ != muted) {
    isMuted_ = muted;
    emit isMutedChanged();
  }
  mirrors_.audioMuted.store(isMuted_, std::memory_order_relaxed);
  // As with the volume, the device is written even if the flag was already set, unless the change
  // came from the driver.
  if (!isApplyingFromDriver_ && pelorinDeviceID_ != 0) writeVirtualDeviceMute(isMuted_);
}

void AudioEngine::setBalance(double balance) {
  if (!sameValue(balance_, balance)) {
    balance_ = balance;
    emit balanceChanged();
  }
  mirrors_.audioBalance.store(balance_, std::memory_order_relaxed);
}

void AudioEngine::setMaxVolume(double maxVolume) {
  if (!sameValue(maxVolume_, maxVolume)) {
    maxVolume_ = maxVolume;
    emit maxVolumeChanged();
  }
  mirrors_.audioMaxVolume.store(maxVolume_, std::memory_order_relaxed);
}

void AudioEngine::setMicVolume(double volume) {
  if (!sameValue(micVolume_, volume)) {
    micVolume_ = volume;
    emit micVolumeChanged();
  }
  mirrors_.audioMicVolume.store(micVolume_, std::memory_order_relaxed);
  // The screen recorder applies its own gain to the microphone, so it has to be told apart from
  // the mirror.
  syncScreenRecorderMic();
}

void AudioEngine::setMicEnabled(bool enabled) {
  if (micEnabled_ == enabled) return;
  micEnabled_ = enabled;
  emit micEnabledChanged();
  syncScreenRecorderMic();
  // While the engine is stopped only the choice is kept and passed to the screen recorder; no
  // capture unit is touched.
  if (!isRunning_) return;
  if (enabled) {
    setupMicCapture();
  } else {
    micGatingEnabled_ = false;
    micConsumerIdleTicks_ = 0;
    stopMicCapture();
    // Zeroed after the capture has stopped; the other way round, a last block could leave its
    // level standing.
    micPeak_.store(0.0f, std::memory_order_relaxed);
  }
  // Decided last, since the wanted cadence depends on micEnabled_ and micGatingEnabled_, both
  // settled above.
  updateMeterCadence();
}

void AudioEngine::setSelectedInputDeviceID(quint32 device) {
  if (selectedInputDeviceID_ == device) return;
  selectedInputDeviceID_ = device;
  emit selectedInputDeviceIDChanged();
  syncScreenRecorderMic();
  if (isRunning_) setupMicCapture();
}

void AudioEngine::setSelectedOutputDeviceID(quint32 device) {
  // Tested before the list, so choosing the current device again is silently ignored, even if it
  // is no longer offered.
  if (selectedOutputDeviceID_ == device) return;
  // Only an offered output: any other id (0 and the virtual device included)
  // would bind the output unit to nothing and silence the system.
  if (!outputDevices_.contains(device)) {
    log_.error("Not an output device: %u", device);
    return;
  }
  // The selection is stored and announced before the switch, so code reached from
  // switchOutputDevice() already reads the new id.
  selectedOutputDeviceID_ = device;
  emit selectedOutputDeviceIDChanged();
  switchOutputDevice(device);
}

void AudioEngine::setDisplayOutputPeak(float peak) {
  if (displayOutputPeak_ == peak) return;
  displayOutputPeak_ = peak;
  emit displayOutputPeakChanged();
}

void AudioEngine::setDisplayMicPeak(float peak) {
  if (displayMicPeak_ == peak) return;
  displayMicPeak_ = peak;
  emit displayMicPeakChanged();
}

void AudioEngine::setSampleRate(double rate) {
  // Uses sameValue() like the other double properties, so a repeated NaN stays quiet.
  if (sameValue(sampleRate_, rate)) return;
  sampleRate_ = rate;
  emit sampleRateChanged();
}

void AudioEngine::setInputDevices(QList<quint32> devices) {
  if (inputDevices_ == devices) return;
  inputDevices_ = std::move(devices);
  emit inputDevicesChanged();
}

void AudioEngine::setOutputDevices(QList<quint32> devices) {
  if (outputDevices_ == devices) return;
  outputDevices_ = std::move(devices);
  emit outputDevicesChanged();
}

void AudioEngine::setRunning(bool running) {
  if (isRunning_ == running) return;
  isRunning_ = running;
  emit isRunningChanged();
}

void AudioEngine::setRealOutputDeviceID(quint32 device) {
  if (realOutputDeviceID_ == device) return;
  realOutputDeviceID_ = device;
  emit realOutputDeviceIDChanged();
}

void AudioEngine::setPelorinDeviceID(quint32 device) {
  if (pelorinDeviceID_ == device) return;
  pelorinDeviceID_ = device;
  emit pelorinDeviceIDChanged();
}

// Pushes the whole microphone state each time, so callers need not say what changed. The gain is
// held to 0 to 1 with NaN as 0: a volume of 1.4 is passed as 1.0. The rate is rounded to a whole
// number, and with no device selected (id 0) the last rate stays, at first 48000.
void AudioEngine::syncScreenRecorderMic() {
  screenRecorder_->setMicEnabled(micEnabled_);
  screenRecorder_->setMicGain(static_cast<float>(std::clamp(std::isnan(micVolume_) ? 0.0 : micVolume_, 0.0, 1.0)));
  screenRecorder_->setMicDeviceUID(deviceUID(selectedInputDeviceID_));
  // What the capture unit will run at: the selected microphone's rate.
  if (selectedInputDeviceID_ != 0) screenMicRate_ = static_cast<int>(std::lround(micCaptureRateOf(selectedInputDeviceID_)));
}

}  // namespace pelorin::audio
