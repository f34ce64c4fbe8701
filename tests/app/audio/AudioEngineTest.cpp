/*
 * Runs the engine on a simulated audio system and checks what it leaves behind after set-up,
 * property writes, meter ticks and stop. In each test makeSystem() comes before makeEngine(),
 * because the set-up has already run when makeEngine() returns and it meets the machine as it
 * stands then. Time moves with the fixture's queue, so a wait of 49 ms followed by 1 ms hits a
 * tick exactly. Results are read from the log, the mirrors, the simulated devices' properties and
 * the latency in the ring file. Two fixtures divide the tests by whether the driver is present.
 */
#include "AudioEngine.h"

#include <QSignalSpy>
#include <chrono>
#include <cmath>
#include <filesystem>

#include "ReverbUnit.h"

#include "support/EngineFixture.h"

namespace pelorin::audio {
namespace {

using namespace std::chrono_literals;
using testing::EngineFixture;

// Builds an expected log line. The format must take %u first and may take %s after it; with %u
// alone the extra argument is ignored. Text past 255 characters is cut off.
std::string text(const char* format, unsigned a, const char* b = "") {
  char buffer[256];
  std::snprintf(buffer, sizeof buffer, format, a, b);
  return buffer;
}

class AudioEngineWithoutDriverTest : public EngineFixture {
 protected:
  // The false leaves the driver out of the machine, so the engine's search for its virtual device
  // comes up empty.
  AudioEngineWithoutDriverTest() : EngineFixture(false) {}
};

TEST_F(AudioEngineWithoutDriverTest, StaysStoppedWithTheDeviceListsFilled) {
  makeSystem();
  const auto speakerId = speakers().id();
  const auto mic = system->hardwareDeviceByUID("mic")->id();
  AudioEngine& e = makeEngine();
  // The log is compared as a whole: the set-up ends at the device it cannot find, and a line from
  // any later step would fail here.
  EXPECT_EQ(engineLog(), (std::vector<std::string>{"Setting up audio engine", "Pelorin device NOT found!"}));
  EXPECT_EQ(logs->records().back().level, log::Level::Error);
  EXPECT_FALSE(e.isRunning());
  EXPECT_FALSE(e.hasMeterTimer());
  EXPECT_EQ(e.outputUnit(), nullptr);
  // The lists and selections of real devices do not depend on the virtual device, so they are
  // filled although the set-up gave up.
  EXPECT_EQ(e.outputDevices(), QList<quint32>{speakerId});
  EXPECT_EQ(e.inputDevices(), QList<quint32>{mic});
  EXPECT_EQ(e.selectedOutputDeviceID(), speakerId);
  EXPECT_EQ(e.selectedInputDeviceID(), mic);
  EXPECT_EQ(e.pelorinDeviceID(), 0u);
  EXPECT_EQ(e.nowPlaying().pelorinDeviceID(), 0u);
  EXPECT_EQ(e.reverb().unit(), nullptr);  // the reverb is set up only with a running output
  EXPECT_FALSE(e.spatialAudio().onParametersChanged());
  EXPECT_EQ(system->defaultOutputDevice(), speakerId);
  EXPECT_TRUE(e.hotkeyManager().isListening());
  EXPECT_EQ(e.httpServer().audioEngine(), &e);
  EXPECT_EQ(e.screenRecorder().micDeviceUID(), std::optional<QString>("mic"));
  e.stop();
  EXPECT_EQ(system->defaultOutputDevice(), speakerId);  // never taken, never given back
}

class AudioEngineTest : public EngineFixture {};

TEST_F(AudioEngineTest, SetsUpTheOutputPathAndReportsTheLatencyToTheDriver) {
  makeSystem();
  const auto speakerId = speakers().id();
  const auto vdev = virtualDevice();
  AudioEngine& e = makeEngine();
  // Fixes the order of the set-up, not just its messages. The default output moves to the virtual
  // device after the output has started, so a failure before that point leaves the default alone.
  // The inode can be read only once the engine has mapped the file. The last line is 3087 / 48000
  // s = 64.3125 ms.
  const std::vector<std::string> expected = {
      "Setting up audio engine",
      text("Found Pelorin device: %u", vdev),
      text("Real output: %u - %s", speakerId, "Speakers"),
      "SHM opened: capacity=65536 channels=2 rate=48000 ready=1",
      "Reverb AudioUnit initialized with render callback",
      "Audio engine started - reading from shared memory",
      text("Set real output device %u volume to 1.000000", speakerId),
      text("setSystemDefaultOutput(%u): 0", vdev),
      text("Listening for Pelorin volume changes on device %u", vdev),
      "Mic capture: authorization status = 3 (0=notDetermined,1=restricted,2=denied,3=authorized)",
      "Mic SHM mapped (inode " + std::to_string(e.micRing().inode()) + ")",
      "Mic capture: armed, gating on virtual mic consumption",
      "Reported pipeline latency to driver: 3087 frames (~64.312500 ms)",
  };
  EXPECT_EQ(engineLog(), expected);
  EXPECT_TRUE(e.isRunning());
  EXPECT_TRUE(e.hasMeterTimer());
  ASSERT_NE(e.outputUnit(), nullptr);
  EXPECT_TRUE(e.outputUnit()->isRunning());
  EXPECT_EQ(e.realOutputDeviceID(), speakerId);
  EXPECT_EQ(e.pelorinDeviceID(), vdev);
  EXPECT_EQ(e.nowPlaying().pelorinDeviceID(), vdev);
  EXPECT_TRUE(e.reverb().isReady());
  EXPECT_EQ(e.sampleRate(), 48000.0);
  EXPECT_EQ(system->defaultOutputDevice(), vdev);
  EXPECT_EQ(ringFile().reportedLatency, 3087u);

  speakers().setLatency(100);
  // No call to reportLatency() is needed here: the timed report picks up the device's new latency
  // and grows by 3177 - 3087 = 90 frames.
  queue.advance(1s);  // the second report
  EXPECT_EQ(ringFile().reportedLatency, 3177u);

  // Cleared so that the comparison sees stop() alone, whose single line is the default output
  // going back to the speakers.
  logs->clear();
  e.stop();
  EXPECT_EQ(engineLog(), std::vector<std::string>{text("setSystemDefaultOutput(%u): 0", speakerId)});
  EXPECT_FALSE(e.isRunning());
  EXPECT_FALSE(e.hasMeterTimer());
  EXPECT_EQ(e.outputUnit(), nullptr);
  EXPECT_EQ(e.displayOutputPeak(), 0.0f);
  EXPECT_FALSE(e.hotkeyManager().isListening());
  EXPECT_EQ(system->defaultOutputDevice(), speakerId);
  // The latency changes again so that a report written after stop would show as a number other
  // than 3177.
  speakers().setLatency(500);
  e.reportLatency();
  EXPECT_EQ(ringFile().reportedLatency, 3177u);  // no reports after stop

  logs->clear();
  e.stop();  // stopping a stopped engine does nothing harmful
  EXPECT_TRUE(engineLog().empty());
  EXPECT_EQ(system->defaultOutputDevice(), speakerId);
}

TEST_F(AudioEngineTest, EndsTheSetUpEarlyWhenTheRingTheComponentOrTheUnitFails) {
  const struct {
    const char* name;
    // Runs between makeSystem() and makeEngine(), so the fault is in place before the set-up
    // begins.
    std::function<void(EngineFixture&)> breakIt;
    std::string error;
  } cases[] = {
      {"ring file missing",
       [](EngineFixture& f) { std::filesystem::remove(f.driver->ringDir() / "pelorin_audio.shm"); },
       "Failed to open shared memory - is the driver running?"},
      {"no output component", [](EngineFixture& f) { f.system->removeComponent(sim::component::kHALOutput); },
       "Could not find HALOutput component"},
      {"unit does not start", [](EngineFixture& f) { f.speakers().setHoggedByOtherProcess(true); },
       "Failed to start output AUHAL: " + std::to_string(sim::status::kDeviceUnavailable)},
      {"unit does not initialise", [](EngineFixture& f) { f.speakers().setAlive(false); },
       "Failed to initialize output AUHAL: " + std::to_string(sim::status::kBadDevice)},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    // Tears down the engine before the system it runs on, then replaces the driver, so that no
    // case inherits a removed ring file, a removed component or hogged or dead speakers from the
    // one before.
    engine.reset();
    system.reset();
    driver.emplace();
    makeSystem();
    const auto speakerId = speakers().id();
    // A second real output, with its own name and uid, gives the selection further down something
    // to switch to.
    auto headphonesConfig = speakersConfig();
    headphonesConfig.name = "Headphones";
    headphonesConfig.uid = "hp";
    const auto headphones = system->addHardwareDevice(headphonesConfig).id();
    tc.breakIt(*this);
    AudioEngine& e = makeEngine();
    // Only the last line is compared: the steps logged before it differ by case, and nothing may
    // follow the error.
    EXPECT_EQ(engineLog().back(), tc.error);
    EXPECT_FALSE(e.isRunning());
    EXPECT_FALSE(e.hasMeterTimer());
    EXPECT_EQ(e.outputUnit(), nullptr);
    EXPECT_EQ(system->defaultOutputDevice(), speakerId);  // the virtual device never became the default
    // Picking another real output while not running takes no default either.
    e.setSelectedOutputDeviceID(headphones);
    EXPECT_EQ(e.selectedOutputDeviceID(), headphones);  // accepted: the guard below is what holds
    EXPECT_EQ(system->defaultOutputDevice(), speakerId);
  }
}

TEST_F(AudioEngineTest, PropertySettersNotifyOnChangeAndRunTheirHandlersOnEveryWrite) {
  makeSystem();
  AudioEngine& e = makeEngine();
  const auto vdev = virtualDevice();
  auto deviceVolume = [&] {
    return *sim::getProperty<float>(*system, vdev, {sim::selector::kVolumeScalar, sim::scope::kOutput, 0});
  };
  QSignalSpy volumeSpy(&e, &AudioEngine::volumeChanged);
  // Moves the device away from the engine's value of 1.0 behind its back; otherwise the push by
  // the next call could not be told from no push at all.
  sim::setProperty(*system, vdev, {sim::selector::kVolumeScalar, sim::scope::kOutput, 0}, 0.5f);
  e.setVolume(1.0);  // the current value: no news, but pushed to the device
  EXPECT_EQ(volumeSpy.count(), 0);
  EXPECT_EQ(deviceVolume(), 1.0f);
  e.setVolume(1.5);
  EXPECT_EQ(volumeSpy.count(), 1);
  EXPECT_EQ(e.mirrors().audioVolume.load(), 1.5);
  EXPECT_EQ(deviceVolume(), 1.0f);  // clamped to the device's range
  // 0.25 lies within the device's range, so a reading that stays at 1.0 shows that the write was
  // held back, not clamped.
  e.setApplyingFromDriver(true);
  e.setVolume(0.25);
  EXPECT_EQ(deviceVolume(), 1.0f);  // a value taken from the device is not written back
  e.setApplyingFromDriver(false);

  e.setMuted(true);
  EXPECT_TRUE(e.mirrors().audioMuted.load());
  // The optional itself is compared, so an absent property fails the check instead of being
  // dereferenced.
  EXPECT_EQ(sim::getProperty<std::uint32_t>(*system, vdev, {sim::selector::kMute, sim::scope::kOutput, 0}), 1u);
  e.setBalance(-0.5);
  e.setMaxVolume(0.8);
  EXPECT_EQ(e.mirrors().audioBalance.load(), -0.5);
  EXPECT_EQ(e.mirrors().audioMaxVolume.load(), 0.8);

  QSignalSpy presetsSpy(&e, &AudioEngine::presetsChanged);
  e.setPresets(e.presets());
  EXPECT_EQ(presetsSpy.count(), 1);  // lists of presets are not compared
  QSignalSpy indexSpy(&e, &AudioEngine::currentPresetIndexChanged);
  e.setCurrentPresetIndex(0);
  EXPECT_EQ(indexSpy.count(), 0);

  QSignalSpy micSpy(&e, &AudioEngine::micEnabledChanged);
  e.setMicEnabled(true);
  EXPECT_EQ(micSpy.count(), 0);
  e.setMicEnabled(false);
  EXPECT_FALSE(e.screenRecorder().micEnabled());
  // The two receivers differ: the recorder's gain stops at 1.0 while the mirror keeps the full
  // 2.0.
  e.setMicVolume(2.0);
  EXPECT_EQ(e.screenRecorder().micGain(), 1.0f);
  EXPECT_EQ(e.mirrors().audioMicVolume.load(), 2.0);
}

TEST_F(AudioEngineTest, TheMeterTickCarriesTheStemAndReverbSwitchesAndPublishesTheSpectrum) {
  makeSystem();
  AudioEngine& e = makeEngine();
  QSignalSpy spectrumSpy(&e.spectrumAnalyzer(), &SpectrumAnalyzer::magnitudesChanged);
  // The separator the live separation panel is given.
  EXPECT_EQ(e.property("stemSeparator").value<QObject*>(), &e.stemSeparator());
  e.stemSeparator().setEnabled(true);
  e.spatialAudio().setEnabled(true);
  // One analysis block of a tone, as the render thread would hand it over.
  auto feedTone = [&] {
    // 4096 samples at 0.1 radian each, a period of about 63 samples, fill the analyzer without any
    // audio running.
    std::vector<float> tone(4096);
    for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = 0.5f * std::sin(0.1f * static_cast<float>(i));
    e.spectrumAnalyzer().process(tone.data(), static_cast<std::uint32_t>(tone.size()));
  };
  feedTone();
  EXPECT_FALSE(e.mirrors().audioStemEnabled.load());  // only through the tick
  queue.advance(49ms);
  EXPECT_FALSE(e.mirrors().audioSpatialEnabled.load());
  EXPECT_EQ(spectrumSpy.count(), 0);
  // -160 is the value shown before any analysis is published, so a rise above it proves that the
  // block got through.
  EXPECT_EQ(e.spectrumAnalyzer().magnitudes().front(), -160.0f);
  queue.advance(1ms);  // first tick at 0.05 s
  EXPECT_TRUE(e.mirrors().audioStemEnabled.load());
  EXPECT_TRUE(e.mirrors().audioSpatialEnabled.load());
  EXPECT_EQ(spectrumSpy.count(), 1);
  EXPECT_GT(e.spectrumAnalyzer().magnitudes().front(), -160.0f);
  queue.advance(1s);
  EXPECT_EQ(spectrumSpy.count(), 1);  // nothing new: no notification

  const int view = 0;
  // The view is registered before the tone is fed, because opening a view publishes a waiting
  // spectrum at once and the next count is meant to come from the tick.
  e.setViewShowing(&view, true);  // a view shows the spectrum
  feedTone();
  queue.advance(40ms);  // the next tick
  EXPECT_EQ(spectrumSpy.count(), 2);
  e.spatialAudio().setEnabled(false);
  queue.advance(40ms);  // the next tick
  EXPECT_FALSE(e.mirrors().audioSpatialEnabled.load());

  // With the timer gone, neither the switch nor the block that follows is carried over, even after
  // a second.
  e.stop();
  e.spatialAudio().setEnabled(true);
  feedTone();
  queue.advance(1s);
  EXPECT_EQ(spectrumSpy.count(), 2);
  EXPECT_FALSE(e.mirrors().audioSpatialEnabled.load());
}

TEST_F(AudioEngineTest, TheMetersRestWhileNoViewShowsThemAndTheGatingKeepsItsPace) {
  makeSystem();
  AudioEngine& e = makeEngine();
  QSignalSpy spectrumSpy(&e.spectrumAnalyzer(), &SpectrumAnalyzer::magnitudesChanged);
  auto feedTone = [&](float amplitude) {
    std::vector<float> tone(4096);
    for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = amplitude * std::sin(0.1f * static_cast<float>(i));
    e.spectrumAnalyzer().process(tone.data(), static_cast<std::uint32_t>(tone.size()));
  };
  queue.advance(50ms);  // the first tick
  ASSERT_TRUE(e.micGatingEnabled());
  EXPECT_EQ(e.meterCadence(), AudioEngine::MeterCadence::gating);
  EXPECT_FALSE(e.nowPlaying().isPolling());
  // Later counts are relative to this one, so the test does not depend on what the first tick
  // published.
  const int before = spectrumSpy.count();
  feedTone(0.5f);
  queue.advance(1s);
  EXPECT_EQ(spectrumSpy.count(), before) << "nothing published while no view shows it";

  // Both hold 0; it is their addresses that tell the two views apart.
  const int popover = 0, window = 0;
  // Publishes the block held back during the idle second, without the queue being advanced.
  e.setViewShowing(&popover, true);
  EXPECT_EQ(e.meterCadence(), AudioEngine::MeterCadence::meters);
  EXPECT_EQ(spectrumSpy.count(), before + 1) << "a view that opens shows the spectrum of now";
  EXPECT_TRUE(e.nowPlaying().isPolling());
  feedTone(0.25f);
  queue.advance(34ms);
  EXPECT_EQ(spectrumSpy.count(), before + 2);
  // The window is added before the popover leaves, so there is no moment without a view and the
  // cadence does not drop.
  e.setViewShowing(&window, true);
  e.setViewShowing(&popover, false);
  EXPECT_EQ(e.meterCadence(), AudioEngine::MeterCadence::meters) << "the other view still shows them";
  e.setViewShowing(&window, false);
  EXPECT_EQ(e.meterCadence(), AudioEngine::MeterCadence::gating);
  EXPECT_FALSE(e.nowPlaying().isPolling());
  feedTone(0.5f);
  queue.advance(1s);
  EXPECT_EQ(spectrumSpy.count(), before + 2);

  // A switch wakes the meter tick, which carries it and rests again.
  e.spatialAudio().setEnabled(true);
  EXPECT_EQ(e.meterCadence(), AudioEngine::MeterCadence::meters);
  EXPECT_FALSE(e.mirrors().audioSpatialEnabled.load());
  queue.advance(34ms);
  EXPECT_TRUE(e.mirrors().audioSpatialEnabled.load());
  EXPECT_EQ(e.meterCadence(), AudioEngine::MeterCadence::gating);

  // Without the microphone's gating nothing is left to do: no timer at all.
  e.setMicEnabled(false);
  EXPECT_EQ(e.meterCadence(), AudioEngine::MeterCadence::off);
  EXPECT_FALSE(e.hasMeterTimer());
  e.setMicEnabled(true);
  EXPECT_EQ(e.meterCadence(), AudioEngine::MeterCadence::gating);
  EXPECT_TRUE(e.hasMeterTimer());
}

TEST_F(AudioEngineTest, RoomAndMixReachTheReverbUnitAtOnce) {
  makeSystem();
  AudioEngine& e = makeEngine();
  units::EffectUnit* unit = e.reverb().unit();
  ASSERT_NE(unit, nullptr);
  auto parameter = [&](units::ParameterId id) { return *unit->parameter(id); };
  // The model's defaults were applied at set-up: 15 % of "Auditorio grande".
  EXPECT_EQ(parameter(units::ReverbUnit::kDryWetMix), 15.0f);
  EXPECT_EQ(parameter(units::ReverbUnit::kDecayTimeAt0Hz), 4.0f);
  // The queue is not advanced before the checks: the setters reach the unit directly, not through
  // a tick.
  e.spatialAudio().setEnvironment(SpatialEnvironment::plate);
  e.spatialAudio().setDryWetMix(40.0f);
  EXPECT_EQ(parameter(units::ReverbUnit::kDryWetMix), 40.0f);
  EXPECT_EQ(parameter(units::ReverbUnit::kDecayTimeAt0Hz), 1.0f);
  EXPECT_EQ(parameter(units::ReverbUnit::kDecayTimeAtNyquist), 0.8f);
  EXPECT_FLOAT_EQ(parameter(units::ReverbUnit::kMaxDelayTime), 0.008f);
  EXPECT_EQ(parameter(units::ReverbUnit::kGain), -2.0f);

  // The callback holds the engine weakly: once the engine is gone it does nothing.
  auto callback = e.spatialAudio().onParametersChanged();
  engine.reset();
  callback();
}

TEST_F(AudioEngineTest, StoppingEndsARunningRecording) {
  makeSystem();
  AudioEngine& e = makeEngine();
  std::optional<QUrl> stopped;
  // The handler refers to a local variable, so the recording has to end within this test, as
  // stop() makes it do.
  e.recorder().onRecordingStopped = [&](const QUrl& url, double) { stopped = url; };
  const QUrl take = QUrl::fromLocalFile(QString::fromStdString(::testing::TempDir()) + "/take.m4a");
  e.recorder().beginTake(take);
  ASSERT_TRUE(e.recorder().isRecording());
  e.stop();
  EXPECT_FALSE(e.recorder().isRecording());
  // An empty optional is unequal to any URL, so this also fails if the handler never ran.
  EXPECT_EQ(stopped, take);
}

}  // namespace
}  // namespace pelorin::audio
