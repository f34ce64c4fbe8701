// The preview's sound: each clip heard from its own stretch of its file, in
// timeline order, from wherever playback starts; clips without sound are
// silent; files at another rate keep their pitch; and through the player it
// reaches the simulated speakers and stops with the picture.
#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>
#include <chrono>
#include <cmath>
#include <thread>

#include "AudioClock.h"
#include "AudioFileReader.h"
#include "CompositionPlayer.h"
#include "support/MemorySpeakers.h"
#include "PreviewSound.h"
#include "hal/AudioSystem.h"
#include "queue/ManualMainQueue.h"
#include "support/MovieFixture.h"

using namespace pelorin;
using namespace pelorin::editor;
using namespace pelorin::editor::test;
using namespace std::chrono_literals;
using media::MediaTime;

namespace {

constexpr double kRate = 48000;

// A tone of `low` Hz for the first half second, then `high` Hz.
float twoTones(int n, double low, double high) {
  const double hz = n < 24000 ? low : high;
  return 0.25f * static_cast<float>(std::sin(2 * M_PI * hz * n / kRate));
}

struct Window {
  double hz = 0;
  double rms = 0;
};

// The frequency (from zero crossings) and level of interleaved stereo
// samples' left channel over [from, to) seconds.
Window measure(const std::vector<float>& stereo, double rate, double from, double to) {
  const auto a = static_cast<std::size_t>(from * rate), b = static_cast<std::size_t>(to * rate);
  int crossings = 0;
  double energy = 0;
  for (std::size_t i = a; i < b; ++i) {
    const float x = stereo[2 * i];
    energy += double(x) * x;
    if (i > a && (stereo[2 * (i - 1)] < 0) != (x < 0)) ++crossings;
  }
  return {crossings / (2 * (to - from)), std::sqrt(energy / double(b - a))};
}

struct PreviewSoundTest : ::testing::Test {
  QTemporaryDir dir;
  sim::ManualAudioClock clock;
  std::filesystem::path file(const char* name) { return dir.filePath(name).toStdString(); }

  std::vector<float> render(PreviewSound& sound, double seconds) {
    std::vector<float> out(2 * static_cast<std::size_t>(seconds * sound.graph().sampleRate()));
    sound.graph().render(clock.now(), static_cast<std::uint32_t>(out.size() / 2), out.data());
    return out;
  }
};

TEST_F(PreviewSoundTest, EachClipIsHeardFromItsOwnStretchInTimelineOrder) {
  writeMovie(file("song.mp4"), {.sound = [](int n) { return twoTones(n, 440, 1320); }});
  writeMovie(file("mute.mp4"), {.tone = false});
  // 0-0.5 s: the song's second half (1320 Hz); 0.5-1 s: a clip without
  // sound; 1-1.5 s: the song's first half (440 Hz).
  PreviewSound sound(nullptr, clock);
  sound.install(PreviewSound::decode({{file("song.mp4"), MediaTime{15, 30}, MediaTime{30, 30}},
                                      {file("mute.mp4"), MediaTime{0, 30}, MediaTime{15, 30}},
                                      {file("song.mp4"), MediaTime{0, 30}, MediaTime{15, 30}}}));
  ASSERT_TRUE(sound.hasSound());
  ASSERT_EQ(sound.graph().sampleRate(), kRate);

  sound.start(0.25);  // a quarter second into the first clip
  const auto heard = render(sound, 1.25);
  struct Expect {
    double from, to, hz;
  };
  for (const Expect e : {Expect{0.03, 0.22, 1320}, Expect{0.28, 0.72, 0}, Expect{0.78, 1.22, 440}}) {
    const Window w = measure(heard, kRate, e.from, e.to);
    if (e.hz == 0) {
      EXPECT_LT(w.rms, 0.001) << e.from;
    } else {
      EXPECT_NEAR(w.hz, e.hz, e.hz * 0.03) << e.from;
      EXPECT_NEAR(w.rms, 0.25 / std::sqrt(2.0), 0.03) << e.from;
    }
  }

  sound.stop();
  EXPECT_LT(measure(render(sound, 0.1), kRate, 0, 0.1).rms, 1e-6) << "stopped";
}

TEST_F(PreviewSoundTest, AFileAtAnotherRateKeepsItsPitch) {
  // The first clip sets the rate (44.1 kHz); the movie at 48 kHz is resampled.
  QProcess ffmpeg;
  ffmpeg.start("ffmpeg", {"-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                          "sine=frequency=441:sample_rate=44100:duration=1", "-ac", "2",
                          QString::fromStdString(file("a.wav").string())});
  ASSERT_TRUE(ffmpeg.waitForFinished(30000));
  ASSERT_EQ(ffmpeg.exitCode(), 0);
  writeMovie(file("b.mp4"), {});
  PreviewSound sound(nullptr, clock);
  sound.install(PreviewSound::decode({{file("a.wav"), MediaTime{0, 1}, MediaTime{1, 2}},
                                      {file("b.mp4"), MediaTime{0, 1}, MediaTime{1, 2}}}));
  ASSERT_EQ(sound.graph().sampleRate(), 44100);
  sound.start(0);
  const auto heard = render(sound, 1.0);
  EXPECT_NEAR(measure(heard, 44100, 0.05, 0.45).hz, 441, 441 * 0.03);
  EXPECT_NEAR(measure(heard, 44100, 0.55, 0.95).hz, 440, 440 * 0.03);
  EXPECT_NEAR(measure(heard, 44100, 0.55, 0.95).rms, 0.25 / std::sqrt(2.0), 0.03);
}

TEST_F(PreviewSoundTest, ThroughThePlayerItReachesTheSpeakersAndStopsWithThePicture) {
  writeMovie(file("a.mp4"), {});
  sim::AudioSystem system(pelorin::testing::memorySpeakers(clock));
  auto& sink = pelorin::testing::speakerSink(system);

  ManualMainQueue queue;
  CompositionPlayer player(queue);
  player.setSoundOutput(&system, clock);
  player.replaceItem({{file("a.mp4"), MediaTime{0, 30}, MediaTime{30, 30}}});
  for (int i = 0; i < 500 && !player.sound()->hasSound(); ++i) {
    queue.runPending();
    std::this_thread::sleep_for(5ms);
  }
  ASSERT_TRUE(player.sound()->hasSound());

  player.play();
  clock.advance(300'000'000);
  const auto playing = sink.samples();
  ASSERT_GT(playing.size(), 2u * 9600);
  const double seconds = double(playing.size()) / 2 / kRate;
  EXPECT_NEAR(measure(playing, kRate, seconds - 0.2, seconds).hz, 440, 440 * 0.03);

  player.pause();
  clock.advance(200'000'000);
  const auto after = sink.samples();
  const double end = double(after.size()) / 2 / kRate;
  EXPECT_LT(measure(after, kRate, end - 0.15, end).rms, 1e-6) << "silent once paused";
}

}  // namespace
