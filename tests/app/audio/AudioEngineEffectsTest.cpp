// The effects on the engine's own render path, on the simulated system with
// the real driver bundle: a simulated application plays to the virtual
// device and the speakers receive what the reverb, the effect units and the
// volume made of it; the spectrum and the now-playing monitor are read the
// way the views read them.
#include <QSignalSpy>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <limits>
#include <random>
#include <functional>
#include <map>
#include <thread>

#include "AudioEngine.h"
#include "ClientRecordBytes.h"
#include "FakeEffectUnit.h"
#include "support/EngineFixture.h"
#include "support/SignalTools.h"

namespace pelorin::audio {
namespace {

using namespace std::chrono_literals;
using pelorin::testing::amplitudeAt;
using pelorin::testing::firstNonZeroFrame;
using pelorin::testing::rmsLeft;

constexpr std::size_t kDeviceRate = 48000;

class AudioEngineEffectsTest : public pelorin::testing::EngineFixture {
 protected:
  // A new machine and engine, with the flat preset so that only the stage
  // under test changes the sound.
  AudioEngine& freshEngine() {
    engine.reset();
    system.reset();
    ringMapping.reset();
    driver.emplace();
    makeSystem();
    AudioEngine& e = makeEngine();
    e.equalizer().applyPreset(e.presets().at(0));
    return e;
  }
  void play(sim::SimulatedApplicationConfig config) {
    auto player = system->playApplication(config);
    ASSERT_TRUE(player) << player.error();
  }
  void playTone(double frequency, float amplitude) {
    play({sim::SimulatedApplicationConfig::Kind::Tone, frequency, amplitude, {}, {}});
  }
  // Runs the main queue until `done` holds: the effect host loads its units on
  // a worker thread of its own and answers on the main queue.
  void waitFor(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      queue.runPending();
      std::this_thread::yield();
    }
    ASSERT_TRUE(done());
  }
  // Loads the catalogue's unit named `name` into the chain, as the picker
  // does; the fake unit made, or null.
  testing::FakeEffectUnit* loadFakeUnit(AudioEngine& e, const std::string& name);
  // The amplitude of the speakers' left channel over the last half second.
  double recentAmplitude(double frequency) {
    const auto out = sink().samples();
    return amplitudeAt(out, out.size() / 2 - kDeviceRate / 2, kDeviceRate / 2, frequency);
  }
};

// 0.5 s of noise and then nothing: what the speakers play after the burst is
// the reverb's tail.
TEST_F(AudioEngineEffectsTest, TheReverbRendersInThePathOnlyWhileSwitchedOnWithTheChosenRoom) {
  const struct {
    const char* name;
    bool enabled;
    SpatialEnvironment room;
    float mix;
  } cases[] = {
      {"off", false, SpatialEnvironment::cathedral, 50},
      {"cathedral", true, SpatialEnvironment::cathedral, 50},
      {"small room", true, SpatialEnvironment::smallRoom, 50},
      {"mix 0", true, SpatialEnvironment::cathedral, 0},
  };
  std::map<std::string, std::vector<float>> played;  // from the first sound on
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    AudioEngine& e = freshEngine();
    e.spatialAudio().setEnvironment(tc.room);
    e.spatialAudio().setDryWetMix(tc.mix);
    e.spatialAudio().setEnabled(tc.enabled);
    queue.advance(50ms);  // the meter tick takes the switch to the render path
    const auto path = driver->root() / "burst.wav";
    pelorin::testing::writeWav(path, pelorin::testing::noise(kDeviceRate / 2));
    play({sim::SimulatedApplicationConfig::Kind::WavFile, 0, 0, path, {}});
    clock.advance(3 * sim::kHostTicksPerSecond);
    const auto out = sink().samples();
    const std::size_t start = firstNonZeroFrame(out);
    ASSERT_GT(out.size() / 2, start + 2 * kDeviceRate);
    played[tc.name].assign(out.begin() + static_cast<std::ptrdiff_t>(2 * start), out.end());
  }

  const std::size_t burstEnd = kDeviceRate / 2;
  const auto& off = played["off"];
  const auto& cathedral = played["cathedral"];
  // Off: the burst and then silence (but for the equalizer's rounding).
  EXPECT_LT(rmsLeft(off, burstEnd, kDeviceRate), 1e-9);
  // On: the burst is no longer the dry input and a tail follows it.
  EXPECT_GT(rmsLeft(cathedral, burstEnd + kDeviceRate / 2, kDeviceRate / 2), 1e-3);
  double difference = 0;
  for (std::size_t i = 0; i < 2 * burstEnd; ++i)
    difference = std::max(difference, double(std::fabs(cathedral[i] - off[i])));
  EXPECT_GT(difference, 0.01);
  // The room set through the model reached the unit: the small room has
  // died away where the cathedral still rings.
  EXPECT_LT(rmsLeft(played["small room"], burstEnd + kDeviceRate / 2, kDeviceRate / 2),
            rmsLeft(cathedral, burstEnd + kDeviceRate / 2, kDeviceRate / 2) / 100);
  // Mix 0 plays the input as it is.
  const auto& dry = played["mix 0"];
  ASSERT_GE(dry.size(), 2 * (burstEnd + kDeviceRate));
  for (std::size_t i = 0; i < 2 * (burstEnd + kDeviceRate); ++i) ASSERT_NEAR(dry[i], off[i], 1e-6) << i;
}

TEST_F(AudioEngineEffectsTest, AnLv2GainUnitInTheChainScalesTheOutputUntilBypassedOrRemoved) {
  AudioEngine& e = freshEngine();
  AUHostManager& host = e.auHost();
  const units::EffectComponent* gain = nullptr;
  for (const auto& c : host.availableComponents())
    if (c.name == "Test Stereo Gain") gain = &c;
  ASSERT_NE(gain, nullptr) << "LV2_PATH should hold the test plug-ins";

  std::optional<AUHostManager::LoadResult> result;
  host.loadUnit(*gain, [&](AUHostManager::LoadResult r) { result = std::move(r); });
  EXPECT_TRUE(host.isLoading());
  waitFor([&] { return result.has_value(); });
  ASSERT_TRUE(*result);
  EXPECT_FALSE(host.isLoading());
  units::EffectUnit& unit = *(*result)->audioUnit;
  std::optional<units::ParameterId> gainParameter;
  for (const auto& p : unit.parameters())
    if (p.symbol == "gain") gainParameter = p.id;
  ASSERT_TRUE(gainParameter);
  ASSERT_EQ(unit.setParameter(*gainParameter, units::Scope::global, 0, 0.5f), units::Status::ok);

  playTone(440.0, 0.5f);
  clock.advance(2 * sim::kHostTicksPerSecond);
  EXPECT_NEAR(recentAmplitude(440.0), 0.25, 1e-4);
  host.toggleBypass(0);
  clock.advance(sim::kHostTicksPerSecond);
  EXPECT_NEAR(recentAmplitude(440.0), 0.5, 1e-4);
  host.toggleBypass(0);
  clock.advance(sim::kHostTicksPerSecond);
  EXPECT_NEAR(recentAmplitude(440.0), 0.25, 1e-4);
  host.removeUnit(0);
  clock.advance(sim::kHostTicksPerSecond);
  EXPECT_NEAR(recentAmplitude(440.0), 0.5, 1e-4);
}

// A fake unit in the machine's catalogue under `name` (registered once per
// process); the one the last load made.
testing::FakeEffectUnit* registerFakeUnit(const std::string& name) {
  static std::map<std::string, testing::FakeEffectUnit*> last;
  if (!last.contains(name)) {
    last[name] = nullptr;
    units::ComponentRegistry::system().add(
        {{units::kEffectType, fourcc("fake"), fourcc("Test")}, name, "Test", "test:" + name}, [name] {
          auto unit = std::make_unique<testing::FakeEffectUnit>();
          last[name] = unit.get();
          return units::ComponentRegistry::UnitResult(std::move(unit));
        });
  }
  return last[name];
}

testing::FakeEffectUnit* AudioEngineEffectsTest::loadFakeUnit(AudioEngine& e, const std::string& name) {
  const units::EffectComponent* component = nullptr;
  for (const auto& c : e.auHost().availableComponents())
    if (c.name == name) component = &c;
  if (!component) return nullptr;
  std::optional<AUHostManager::LoadResult> result;
  e.auHost().loadUnit(*component, [&](AUHostManager::LoadResult r) { result = std::move(r); });
  waitFor([&] { return result.has_value(); });
  return result && *result ? registerFakeUnit(name) : nullptr;
}

TEST_F(AudioEngineEffectsTest, EffectUnitsRenderWithARunningSampleTime) {
  registerFakeUnit("Stamp Recorder");
  AudioEngine& e = freshEngine();
  testing::FakeEffectUnit* unit = loadFakeUnit(e, "Stamp Recorder");
  ASSERT_NE(unit, nullptr);
  unit->sampleTimes.reserve(32);

  playTone(440.0, 0.5f);
  clock.advance(sim::kHostTicksPerSecond / 2);
  ASSERT_GE(unit->sampleTimes.size(), 8u);
  for (std::size_t i = 1; i < unit->sampleTimes.size(); ++i)
    EXPECT_EQ(unit->sampleTimes[i] - unit->sampleTimes[i - 1], 512.0) << i;  // one speaker buffer each
}

// On the real audio clock, a unit in the chain whose render does not
// return: stopping the engine gives up on the render thread after a
// bounded wait and keeps the output unit (and with it what the render
// uses); a second stop does not wait again. Once the unit comes back, the
// thread ends and the engine can go. Were the stop to wait for good, the
// held render is released after 30 s and the test fails.
TEST_F(AudioEngineEffectsTest, AUnitWhoseRenderNeverReturnsDoesNotHoldTheEnginesStop) {
  registerFakeUnit("Holding Unit");
  engine.reset();
  system.reset();
  sim::AudioSystem::Options o;  // no clock given: the real one
  o.hardware.devices = {speakersConfig(), microphoneConfig()};
  o.pluginFolder = driver->pluginFolder();
  system = std::make_unique<sim::AudioSystem>(o);
  AudioEngine& e = makeEngine();
  ASSERT_TRUE(e.isRunning());
  testing::FakeEffectUnit* unit = loadFakeUnit(e, "Holding Unit");
  ASSERT_NE(unit, nullptr);
  playTone(440.0, 0.5f);
  waitFor([&] { return unit->renders.load() >= 5; });
  unit->holdRenders = true;
  waitFor([&] { return unit->holding.load(); });

  std::atomic<bool> stopped{false};
  std::thread watchdog([&] {
    const auto limit = std::chrono::steady_clock::now() + 30s;
    while (!stopped && std::chrono::steady_clock::now() < limit) std::this_thread::sleep_for(10ms);
    unit->holdRenders = false;
  });
  const auto before = std::chrono::steady_clock::now();
  e.stop();
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
  const bool stillHeld = unit->holding.load();
  e.stop();  // as quitting from the menu does
  stopped = true;
  std::printf("the engine stopped in %.3f s beside a render that does not return\n", took);
  EXPECT_TRUE(stillHeld) << "the stop waited until the held render was released";
  EXPECT_FALSE(e.isRunning());
  ASSERT_NE(e.outputUnit(), nullptr) << "the unit the render thread still uses was freed";
  EXPECT_TRUE(e.outputUnit()->blockLetGo());
  const auto lines = engineLog();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.starts_with("The output render thread did not return (stop)"); }),
            2);
  int waits = 0;
  for (const auto& r : logs->records()) waits += r.message.find("its block did not return within") != std::string::npos;
  EXPECT_EQ(waits, 1) << "the second stop waited again";

  // The unit comes back: the thread ends, and the engine can be freed.
  watchdog.join();
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while ((!e.outputUnit()->blockReturned() || sim::RealAudioClock::threadsLetGo() > 0) &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(1ms);
  EXPECT_TRUE(e.outputUnit()->blockReturned());
  EXPECT_EQ(sim::RealAudioClock::threadsLetGo(), 0u);
}

TEST_F(AudioEngineEffectsTest, TheMeterTickPublishesTheSpectrumOfTheLeftChannelBeforeVolumeAndBalance) {
  AudioEngine& e = freshEngine();
  e.setBalance(1.0);  // the speakers' left channel falls silent; the analyser still hears it
  constexpr int kBin = 64;
  constexpr double kAmplitude = 0.5;
  playTone(kBin * 48000.0 / 4096.0, static_cast<float>(kAmplitude));  // the centre of bin 64
  clock.advance(5 * sim::kHostTicksPerSecond);
  QSignalSpy spy(&e.spectrumAnalyzer(), &SpectrumAnalyzer::magnitudesChanged);
  EXPECT_EQ(e.spectrumAnalyzer().magnitudes()[kBin], -160.0f);  // nothing published between ticks
  queue.advance(50ms);
  EXPECT_EQ(spy.count(), 1);

  const QList<float>& m = e.spectrumAnalyzer().magnitudes();
  ASSERT_EQ(m.size(), 2048);
  // A full-scale sine at a bin centre reads 10·log10(8 · 0.8165²) = +7.27 dB.
  const double expected = 10 * std::log10(8 * 0.8165 * 0.8165 * kAmplitude * kAmplitude);
  EXPECT_NEAR(m[kBin], expected, 0.05);
  EXPECT_NEAR(m[kBin - 1], expected - 6.02, 0.1);  // the window's main lobe
  EXPECT_NEAR(m[kBin + 1], expected - 6.02, 0.1);
  EXPECT_LT(m[kBin + 100], expected - 80);

  const auto out = sink().samples();
  for (std::size_t i = out.size() - kDeviceRate; i < out.size(); i += 2) ASSERT_EQ(out[i], 0.0f) << i;
  // The right channel plays on.
  EXPECT_NEAR(amplitudeAt(out, out.size() / 2 - kDeviceRate / 2, kDeviceRate / 2, kBin * 48000.0 / 4096.0, 1), kAmplitude, 1e-4);
}

TEST_F(AudioEngineEffectsTest, TheNowPlayingMonitorKnowsTheVirtualDeviceAndItsFilesSitWithTheRings) {
  AudioEngine& e = freshEngine();
  NowPlayingMonitor& monitor = e.nowPlaying();
  monitor.setObserved(true);  // a view shows the list: it is polled
  EXPECT_EQ(monitor.pelorinDeviceID(), virtualDevice());
  {
    std::ofstream clients(driver->ringDir() / "pelorin_clients.bin", std::ios::binary);
    clients << testing::clientRecordBytes(7, 1, "org.videolan.vlc", 0.8f, 0.1f)
            << testing::clientRecordBytes(9, 1, "coreaudiod");
  }
  queue.advance(NowPlayingMonitor::kPollInterval);
  ASSERT_EQ(monitor.activeApps().size(), 1u);
  EXPECT_EQ(monitor.activeApps()[0].clientID, 7u);
  EXPECT_EQ(monitor.activeApps()[0].bundleID, "org.videolan.vlc");
  EXPECT_TRUE(monitor.isPlaying());

  // Anyone may write the file: a thousand records of random bytes, NaN and
  // huge volumes cost the monitor nothing, and the real clients around them
  // are listed as before.
  {
    std::ofstream clients(driver->ringDir() / "pelorin_clients.bin", std::ios::binary | std::ios::trunc);
    std::mt19937 random(3);
    clients << testing::clientRecordBytes(7, 1, "org.videolan.vlc", 0.8f, 0.1f);
    for (int i = 0; i < 1000; ++i) {
      std::string name(255, '\0');
      for (char& c : name) c = static_cast<char>(random() % 255 + 1);
      const float volumes[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 1e30f};
      clients << testing::clientRecordBytes(100 + i, 1, i % 2 ? name : "com.example.x" + std::to_string(i),
                                            volumes[i % 3], 1e30f);
    }
    clients << testing::clientRecordBytes(8, 1, "com.spotify.client", 1.0f, 0.2f);
  }
  queue.advance(NowPlayingMonitor::kPollInterval);
  ASSERT_EQ(monitor.activeApps().size(), 2u);
  EXPECT_EQ(monitor.activeApps()[0].clientID, 7u);
  EXPECT_EQ(monitor.activeApps()[1].clientID, 8u);

  monitor.setVolume(7, 0.5f);
  std::ifstream volumes(driver->ringDir() / "pelorin_volumes.bin", std::ios::binary);
  std::uint32_t id = 0;
  float volume = 0;
  volumes.read(reinterpret_cast<char*>(&id), 4).read(reinterpret_cast<char*>(&volume), 4);
  EXPECT_EQ(id, 7u);
  EXPECT_EQ(volume, 0.5f);
}

}  // namespace
}  // namespace pelorin::audio
