// The whole road of the audio on the simulated system: a simulated
// application plays to the system default output (the virtual device of the
// real PelorinDriver bundle), the driver writes the output ring, and the
// engine renders it through the equalizer into the simulated speakers.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <cctype>
#include <ostream>
#include <string>
#include <fstream>
#include <thread>
#include <vector>

#include "AudioEngine.h"
#include "BiquadFilter.h"
#include "support/EngineFixture.h"
#include "support/SignalTools.h"

namespace pelorin::audio {
namespace {

using testing::amplitudeAt;
using testing::firstNonZeroFrame;
using testing::noise;
using testing::writeWav;

constexpr sim::HostTime kSecond = sim::kHostTicksPerSecond;
constexpr double kRate = testing::kSignalRate;

// |H| of a preset's band cascade with its global gain, from the coefficients.
double presetGainDb(const EqualizerPreset& preset, double frequency) {
  const std::complex<double> z1 = std::polar(1.0, -2 * M_PI * frequency / kRate);
  const std::complex<double> z2 = z1 * z1;
  double db = preset.globalGain;
  for (const BandConfig& band : preset.bands) {
    if (band.bypass) continue;
    const auto k = computeBiquadCoefficients(band.filterType, band.frequency, band.gain, band.q, kRate);
    db += 20 * std::log10(std::abs((k.b0 + k.b1 * z1 + k.b2 * z2) / (1.0 + k.a1 * z1 + k.a2 * z2)));
  }
  return db;
}

class AudioEngineEndToEndTest : public testing::EngineFixture {
 protected:
  std::shared_ptr<sim::SimulatedPlayer> play(sim::SimulatedApplicationConfig config) {
    auto player = system->playApplication(config);
    EXPECT_TRUE(player) << player.error();
    EXPECT_EQ(system->applications()->deviceOf(*player), virtualDevice());
    return *player;
  }
};

TEST_F(AudioEngineEndToEndTest, FlatPresetReproducesTheInputDelayed) {
  const auto input = noise(3 * 48000);
  const auto path = driver->root() / "input.wav";
  writeWav(path, input);
  AudioEngine& e = makeEngine();
  ASSERT_TRUE(e.isRunning());
  e.equalizer().applyPreset(e.presets().at(0));  // "Plano"
  ASSERT_EQ(e.presets().at(0).name, "Plano");
  play({sim::SimulatedApplicationConfig::Kind::WavFile, 0, 0, path, {}});
  clock.advance(4 * kSecond);

  const auto out = sink().samples();
  const std::size_t start = firstNonZeroFrame(out);
  ASSERT_LT(start, out.size() / 2);
  // Which input frame the first sound is.
  std::size_t match = input.size();
  for (std::size_t m = 0; m < 48000 && match == input.size(); ++m) {
    bool same = true;
    for (std::size_t j = 0; j < 32 && same; ++j)
      same = std::fabs(out[2 * (start + j)] - input[2 * (m + j)]) <= 1e-6;
    if (same) match = m;
  }
  ASSERT_LT(match, input.size()) << "the output is not the input";
  const std::size_t delay = start - match;
  EXPECT_GE(delay, 2048u);  // at least the jitter cushion
  std::size_t compared = 0;
  for (std::size_t k = match; k < input.size() / 2 && k + delay < out.size() / 2; ++k, ++compared) {
    ASSERT_NEAR(out[2 * (k + delay)], input[2 * k], 1e-6) << "frame " << k;
    ASSERT_NEAR(out[2 * (k + delay) + 1], input[2 * k + 1], 1e-6) << "frame " << k;
  }
  EXPECT_GT(compared, 2u * 48000);
}

TEST_F(AudioEngineEndToEndTest, BassBoostPresetMatchesItsAnalyticGainAt40Hz) {
  AudioEngine& e = makeEngine();
  const EqualizerPreset* preset = nullptr;
  for (const auto& p : e.presets())
    if (p.name == "Graves reforzados") preset = &p;
  ASSERT_NE(preset, nullptr);
  e.equalizer().applyPreset(*preset);
  constexpr float kAmplitude = 0.25f;
  play({sim::SimulatedApplicationConfig::Kind::Tone, 40.0, kAmplitude, {}, {}});
  clock.advance(4 * kSecond);

  const auto out = sink().samples();
  const std::size_t settled = firstNonZeroFrame(out) + 48000;  // past the filters' settling
  ASSERT_GE(out.size() / 2, settled + 96000);
  const double measured = 20 * std::log10(amplitudeAt(out, settled, 96000, 40.0) / kAmplitude);
  const double expected = presetGainDb(*preset, 40.0);
  EXPECT_NEAR(measured, expected, 0.1);
  EXPECT_GT(expected, 5.0);  // a real boost, not a flat response
}

TEST_F(AudioEngineEndToEndTest, MuteSilencesTheSpeakersWithinOneBlock) {
  AudioEngine& e = makeEngine();
  play({sim::SimulatedApplicationConfig::Kind::Tone, 440.0, 0.5f, {}, {}});
  clock.advance(kSecond);
  queue.advance(std::chrono::seconds(1));  // the meter ticks
  EXPECT_GT(e.displayOutputPeak(), 0.3f);
  const std::size_t before = sink().frameCount();
  ASSERT_FALSE(sink().samples().empty());
  ASSERT_NE(sink().samples()[2 * (before - 1)], 0.0f);
  e.setMuted(true);
  clock.advance(kSecond / 2);
  const auto out = sink().samples();
  ASSERT_GT(out.size() / 2, before + 512);
  EXPECT_NE(out[2 * before], 0.0f);  // the ramp starts one step below full gain
  for (std::size_t i = 2 * (before + 512); i < out.size(); ++i) ASSERT_EQ(out[i], 0.0f) << i;
}

// The driver starts its write head again at 0 when it is reloaded; an idle
// (priming) render path must wait for a cushion from there, not from where
// it stopped reading before.
TEST_F(AudioEngineEndToEndTest, PlaysWithinTheCushionAfterTheAudioServerRestartsWhileIdle) {
  const auto path = driver->root() / "short.wav";
  writeWav(path, noise(24000));
  makeEngine();
  play({sim::SimulatedApplicationConfig::Kind::WavFile, 0, 0, path, {}});
  clock.advance(2 * kSecond);
  ASSERT_NE(firstNonZeroFrame(sink().samples()), sink().samples().size() / 2);
  // The server goes away (the application with it) while the speakers run
  // on: the render path underruns and waits, priming, at the old head.
  system->pluginHost()->unloadAll();
  clock.advance(kSecond / 2);
  ASSERT_TRUE(system->restartAudioServer().empty());
  queue.advance(std::chrono::seconds(1));  // the engine finds the new device
  const std::size_t mark = sink().frameCount();
  play({sim::SimulatedApplicationConfig::Kind::Tone, 440.0, 0.5f, {}, {}});
  clock.advance(kSecond);
  const auto out = sink().samples();
  std::size_t first = mark;
  while (first < out.size() / 2 && out[2 * first] == 0.0f) ++first;
  ASSERT_LT(first, out.size() / 2) << "no sound after the restart";
  // The cushion, one device block and the block that notices the new head.
  EXPECT_LE(first - mark, 2048u + 3 * 512u);
}

// Any local user may cut the ring file short (mode 0666): neither the driver
// in the audio server nor the engine may die of it, and as the application
// goes on playing, the driver creates the file again on its own and the
// engine maps it again, so sound comes back without any client restarting.
TEST_F(AudioEngineEndToEndTest, ARingFileCutShortWhileAnApplicationPlaysSoundsAgainOnceTheDriverCreatesIt) {
  AudioEngine& e = makeEngine();
  play({sim::SimulatedApplicationConfig::Kind::Tone, 440.0, 0.5f, {}, {}});
  clock.advance(kSecond);
  queue.advance(std::chrono::milliseconds(100));
  const auto ringPath = driver->ringDir() / "pelorin_audio.shm";
  std::filesystem::resize_file(ringPath, 0);
  clock.advance(kSecond / 10);
  queue.advance(std::chrono::milliseconds(100));
  EXPECT_TRUE(e.isRunning());

  // The driver's watcher runs on the real clock: wait for the whole file
  // with its header published (the rate is stored last; the cut zeroed it).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  bool whole = false;
  while (!whole && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::error_code ec;
    if (std::filesystem::file_size(ringPath, ec) != ring::kFileSize || ec) continue;
    using Ring = ring::PelorinSharedAudio;
    char header[offsetof(Ring, samples)] = {};
    std::ifstream file(ringPath, std::ios::binary);
    file.read(header, sizeof header);
    std::uint32_t ready = 0, rate = 0;
    std::memcpy(&ready, header + offsetof(Ring, ready), sizeof ready);
    std::memcpy(&rate, header + offsetof(Ring, sampleRate), sizeof rate);
    whole = file && ready != 0 && rate != 0;
  }
  ASSERT_TRUE(whole);
  // Within a second of the file being whole (one meter tick to map it
  // again, a cushion to fill), the tone plays on.
  const std::size_t mark = sink().frameCount();
  for (int step = 0; step < 12; ++step) {
    clock.advance(kSecond / 10);
    queue.advance(std::chrono::milliseconds(100));
  }
  const auto out = sink().samples();
  ASSERT_GE(out.size() / 2, mark + 48000);
  EXPECT_GT(testing::rmsLeft(out, mark + 24000, 24000), 0.3);
  const auto lines = engineLog();
  EXPECT_LE(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.find("was cut short") != std::string::npos; }),
            1);
}

// Finite but huge samples written into the ring by anyone: the speakers get
// full scale at most, and the tone is back once the ring holds it again.
TEST_F(AudioEngineEndToEndTest, HugeSamplesInTheRingNeverDriveTheSpeakersPastFullScale) {
  makeEngine();
  play({sim::SimulatedApplicationConfig::Kind::Tone, 440.0, 0.5f, {}, {}});
  clock.advance(kSecond);
  const std::size_t mark = sink().frameCount();
  const double before = testing::rmsLeft(sink().samples(), mark - 24000, 24000);
  ASSERT_GT(before, 0.1);
  {
    auto file = SharedRingFile::open((driver->ringDir() / "pelorin_audio.shm").string(),
                                     SharedRingFile::Access::ReadWrite);
    ASSERT_TRUE(file);
    auto* ring = static_cast<ring::PelorinSharedAudio*>(file->data());
    for (std::size_t i = 0; i < std::size(ring->samples); ++i) ring->samples[i] = i % 2 ? -1e30f : 1e30f;
  }
  clock.advance(2 * kSecond);
  const auto out = sink().samples();
  float loudest = 0.0f;
  for (std::size_t i = 2 * mark; i < out.size(); ++i) loudest = std::max(loudest, std::fabs(out[i]));
  EXPECT_EQ(loudest, 1.0f) << "the huge samples reached the speakers, clamped";
  EXPECT_NEAR(testing::rmsLeft(out, out.size() / 2 - 24000, 24000), before, 0.01 * before);
}

// The machine holds the audio threads back now and then (a hypervisor takes
// the processor, another program runs at a higher priority). Whichever of
// them wakes late, within what the jitter cushion covers nothing falls
// silent: a device whose clock ran on meanwhile skips what it could not
// play (a cut in the sound), and the driver's ring keeps the rest.
struct Stall {
  const char* what;
  int outputLateMs;  // the speakers' output unit
  int serverLateMs;  // the audio server's I/O thread (writes the ring)
};

void PrintTo(const Stall& stall, std::ostream* os) { *os << stall.what; }

class AudioThreadStallTest : public AudioEngineEndToEndTest, public ::testing::WithParamInterface<Stall> {};

TEST_P(AudioThreadStallTest, PlaysOnWithoutASilentRun) {
  const Stall stall = GetParam();
  makeEngine();
  play({sim::SimulatedApplicationConfig::Kind::Tone, 440.0, 0.5f, {}, {}});
  clock.advance(kSecond);
  const std::size_t mark = sink().frameCount();
  const sim::HostTime now = clock.now();
  clock.holdBack("output unit", now + stall.outputLateMs * kSecond / 1000);
  clock.holdBack("pelorin-io", now + stall.serverLateMs * kSecond / 1000);
  clock.advance(kSecond);

  const auto out = sink().samples();
  ASSERT_GT(out.size() / 2, mark + 24000);
  std::size_t run = 0, longest = 0;
  for (std::size_t i = mark; i < out.size() / 2; ++i) {
    run = out[2 * i] == 0.0f ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  EXPECT_LT(longest, 240u) << stall.what << ": a silent run of " << longest << " frames";
  EXPECT_GT(testing::rmsLeft(out, out.size() / 2 - 24000, 24000), 0.3) << "the tone plays on";
}

INSTANTIATE_TEST_SUITE_P(
    Stalls, AudioThreadStallTest,
    ::testing::Values(Stall{"both, the server 20 ms later", 100, 120},
                      Stall{"both, the speakers 20 ms later", 120, 100}, Stall{"the speakers' thread 100 ms", 100, 0},
                      Stall{"the speakers' thread 300 ms", 300, 0}, Stall{"the server's thread 30 ms", 0, 30}),
    [](const ::testing::TestParamInfo<Stall>& info) {
      std::string name = info.param.what;
      std::replace_if(
          name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
      return name;
    });

}  // namespace
}  // namespace pelorin::audio
