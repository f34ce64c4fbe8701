// The stem player over its audio graph, rendered offline at host times of a
// manual clock: synchronous starts, the audibility rule, peaks, the mix
// export, seeking and the end of the song.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <fstream>
#include <future>

#include "AudioFileReader.h"
#include "AudioSystem.h"
#include "support/MemorySpeakers.h"
#include "StemFiles.h"
#include "StemPlayer.h"
#include "TemporaryFolder.h"

namespace pelorin::stems {
namespace {

using testing::writeStem;
constexpr double kRate = 44100;

// The members depend on each other in declaration order: the system's options point at the clock,
// and the player uses both. They are destroyed in reverse, so the player goes first and the folder
// with its stem files last.
struct PlayerFixture {
  PlayerFixture() : system(options()), player(&system, clock) {}
  // This runs while the constructor is still initialising `system`. It may use only members
  // declared before that, here the clock.
  sim::AudioSystem::Options options() {
    sim::AudioSystem::Options o;
    o.clock = &clock;
    return o;
  }
  // A stem whose every sample is `value`.
  std::pair<QString, std::filesystem::path> constant(const char* name, float value, std::int64_t frames = 44100) {
    const auto path = folder / (std::string(name) + ".wav");
    writeStem(path, frames, [value](int, std::int64_t) { return value; });
    return {name, path};
  }
  // Renders `frames` frames from host time `at`; returns the left channel.
  std::vector<float> render(sim::HostTime at, std::uint32_t frames) {
    std::vector<float> out(2 * frames);
    player.graph().render(at, frames, out.data());
    std::vector<float> left(frames);
    // The graph writes interleaved stereo, so the left sample of frame i is at 2 * i and the right
    // one follows it. Rendering does not move the clock.
    for (std::uint32_t i = 0; i < frames; ++i) left[i] = out[2 * i];
    return left;
  }
  // Gives the host time of the first audible frame for a play() made at the clock's present time,
  // so it must be called before the clock is advanced.
  sim::HostTime startHost() const {
    return clock.now() + static_cast<sim::HostTime>(StemPlayer::kStartDelaySeconds * sim::kHostTicksPerSecond);
  }

  pelorin::testing::TemporaryFolder folder;
  sim::ManualAudioClock clock;
  sim::AudioSystem system;
  StemPlayer player;
};

TEST(StemPlayerTest, AllStemsStartOnTheSameFrame) {
  PlayerFixture f;
  std::vector<std::pair<QString, std::filesystem::path>> stems;
  // Each stem is one impulse on its first frame, with an amplitude in its own decimal place. A sum
  // of 0.123 therefore shows that all three are present; a missing third stem would give 0.12.
  const std::array<float, 3> amplitude = {0.1f, 0.02f, 0.003f};
  for (int s = 0; s < 3; ++s) {
    const auto path = f.folder / ("s" + std::to_string(s) + ".wav");
    writeStem(path, 1000, [&, s](int, std::int64_t i) { return i == 0 ? amplitude[s] : 0.0f; });
    stems.push_back({QString::number(s), path});
  }
  f.player.load(stems);
  const sim::HostTime before = f.clock.now();
  f.player.play();
  ASSERT_TRUE(f.player.isPlaying());
  // 80 ms after scheduling: frame 3,528 of a render that starts then.
  const auto left = f.render(before, 8192);
  const auto first = std::find_if(left.begin(), left.end(), [](float v) { return v != 0; });
  ASSERT_NE(first, left.end());
  EXPECT_EQ(first - left.begin(), 3528);
  EXPECT_FLOAT_EQ(*first, 0.123f) << "every stem's first frame lands on the same output frame";
  // A stem that started even one frame off would leave a second non-zero sample.
  EXPECT_EQ(std::count_if(left.begin(), left.end(), [](float v) { return v != 0; }), 1);
}

// The stems weigh 1, 10 and 100, so the sum names the ones heard: 110 is b and c. Once there is a
// solo, only soloed stems sound, and mute wins over solo, so b both muted and soloed gives 0.
TEST(StemPlayerTest, SoloAndMuteDecideWhatIsHeard) {
  struct Case {
    std::vector<std::string> mute, solo;
    float heard;  // sum of the audible stems' values 1, 10 and 100 (scaled)
  };
  const std::vector<Case> cases = {
      {{}, {}, 111},          {{"a"}, {}, 110},        {{}, {"b"}, 10},
      {{}, {"b", "c"}, 110},  {{"b"}, {"b"}, 0},       {{"a", "b", "c"}, {}, 0},
  };
  for (const auto& c : cases) {
    PlayerFixture f;
    f.player.load({f.constant("a", 0.001f), f.constant("b", 0.01f), f.constant("c", 0.1f)});
    for (const auto& m : c.mute) f.player.toggleMute(QString::fromStdString(m));
    for (const auto& s : c.solo) f.player.toggleSolo(QString::fromStdString(s));
    // A volume for an unknown id must change nothing.
    f.player.setVolume("nobody", 0.5f);
    f.player.play();
    const auto left = f.render(f.startHost(), 64);
    EXPECT_NEAR(left[10], c.heard * 0.001f, 1e-6) << ::testing::PrintToString(c.mute) << ::testing::PrintToString(c.solo);
  }
}

TEST(StemPlayerTest, PeaksHaveOneValuePerBucket) {
  PlayerFixture f;
  struct Case {
    std::int64_t frames;
    std::size_t peaks;
  };
  // The bucket size is the frame count divided by 700, rounded down and at least 1. 70,000 frames
  // give 700 buckets of 100; 70,050 give the same size plus a short last bucket, so 701; 1,399
  // give buckets of one frame, so 1,399 peaks.
  for (const Case c : {Case{70000, 700}, Case{70050, 701}, Case{1399, 1399}}) {
    const auto path = f.folder / ("p" + std::to_string(c.frames) + ".wav");
    // Bucket k's loudest sample is k / 1000, on the right channel.
    writeStem(path, c.frames, [&](int ch, std::int64_t i) {
      const std::int64_t bucket = std::max<std::int64_t>(1, c.frames / 700);
      // The loud sample is negative and on the right channel only, so a peak must take the
      // absolute value over both channels. For bucket 321 it lies at frame 32,150 with the value
      // -0.321.
      return ch == 1 && i % bucket == bucket / 2 ? -static_cast<float>(i / bucket) / 1000.0f : 0.0f;
    });
    const auto peaks = StemPlayer::computePeaks(path, 700);
    EXPECT_EQ(peaks.size(), c.peaks) << c.frames;
    if (c.frames == 70000) EXPECT_FLOAT_EQ(peaks[321], 0.321f);
  }
  std::ofstream(f.folder / "junk.wav") << "not audio";
  EXPECT_TRUE(StemPlayer::computePeaks(f.folder / "junk.wav", 700).empty());
}

TEST(StemPlayerTest, ExportMixIsTheAudibleSumSaturatedToSixteenBits) {
  PlayerFixture f;
  const auto a = f.folder / "a.wav", b = f.folder / "b.wav", c = f.folder / "c.wav";
  writeStem(a, 5000, [](int ch, std::int64_t i) { return ch == 0 ? 0.6f : -0.3f * static_cast<float>(i % 7) / 7; });
  writeStem(b, 3000, [](int, std::int64_t i) { return 0.5f * static_cast<float>(i % 11) / 11; });
  writeStem(c, 9000, [](int, std::int64_t) { return 0.25f; });
  f.player.load({{"a", a}, {"b", b}, {"c", c}});
  // On the left, 1.2 * 0.6 = 0.72 plus up to 0.45 from b exceeds full scale on some frames, which
  // exercises the saturation.
  f.player.setVolume("a", 1.2f);
  // c has 9,000 frames, so the length check below also shows that a muted stem does not lengthen
  // the mix.
  f.player.toggleMute("c");
  const auto out = f.folder / "mezcla.wav";
  f.player.exportMix(out);

  audiograph::AudioFileReader reader(out);
  ASSERT_EQ(reader.length(), 5000) << "as long as the longest audible stem";
  const auto mixed = reader.readAll();
  double worst = 0;
  for (std::int64_t i = 0; i < 5000; ++i) {
    for (int ch = 0; ch < 2; ++ch) {
      const float sa = ch == 0 ? 0.6f : -0.3f * static_cast<float>(i % 7) / 7;
      const float sb = i < 3000 ? 0.5f * static_cast<float>(i % 11) / 11 : 0.0f;
      // The upper bound is the largest positive 16-bit sample, 32767 / 32768; the negative side
      // reaches -1 exactly.
      const double expected = std::clamp(1.2 * sa + sb, -1.0, 32767.0 / 32768.0);
      worst = std::max(worst, std::abs(mixed[ch][static_cast<std::size_t>(i)] - expected));
    }
  }
  // One 16-bit step is allowed for the conversion, and a little more for float rounding.
  EXPECT_LT(worst, 1.0 / 32768 + 1e-6);
  for (const auto& entry : std::filesystem::directory_iterator(f.folder.path()))
    EXPECT_EQ(entry.path().filename().string().find(".mezcla"), std::string::npos) << "no temporary file left";

  f.player.toggleMute("a");
  // a and c are now muted and b has volume 0, which counts as inaudible too. The export must then
  // throw and create no file.
  f.player.setVolume("b", 0.0f);
  try {
    f.player.exportMix(f.folder / "nothing.wav");
    ADD_FAILURE() << "nothing audible must throw";
  } catch (const StemPlayerError& error) {
    EXPECT_EQ(error.code(), 1);
  }
  EXPECT_FALSE(std::filesystem::exists(f.folder / "nothing.wav"));
}

TEST(StemPlayerTest, SeekClampsAndTheEndStopsAtZero) {
  PlayerFixture f;
  f.player.play();
  EXPECT_FALSE(f.player.isPlaying()) << "no tracks, nothing to play";
  // The song lasts as long as its longest stem, 1 second; b ends at 0.5 seconds.
  f.player.load({f.constant("a", 0.5f, 44100), f.constant("b", 0.25f, 22050)});
  EXPECT_DOUBLE_EQ(f.player.duration(), 1.0);
  f.player.seek(-3);
  EXPECT_EQ(f.player.currentTime(), 0.0);
  f.player.seek(9);
  EXPECT_EQ(f.player.currentTime(), 1.0);
  f.player.seek(0.75);
  f.player.play();
  // From 0.75 s only the longer stem still plays.
  EXPECT_NEAR(f.render(f.startHost(), 64)[5], 0.5f, 1e-6);
  f.player.pause();
  // A second pause must be harmless. Rendering has not moved the clock, so the position is still
  // the 0.75 that was sought.
  f.player.pause();
  EXPECT_FALSE(f.player.isPlaying());
  EXPECT_DOUBLE_EQ(f.player.currentTime(), 0.75);
  f.player.play();
  // 100,000,000 ticks are 0.1 seconds, so the position goes from 0.75 to 0.85: it counts from
  // play(), start delay included.
  f.clock.advance(100'000'000);
  f.player.updatePosition();
  EXPECT_NEAR(f.player.currentTime(), 0.85, 1e-9);
  // In total 0.4 seconds have passed since play(), which would put the position at 1.15, beyond
  // the end. The update stops playback and rewinds to 0.
  f.clock.advance(300'000'000);
  f.player.updatePosition();
  EXPECT_FALSE(f.player.isPlaying());
  EXPECT_EQ(f.player.currentTime(), 0.0);
}

TEST(StemPlayerTest, PlayingReachesTheSimulatedSpeakers) {
  pelorin::testing::TemporaryFolder folder;
  sim::ManualAudioClock clock;
  sim::AudioSystem system(pelorin::testing::memorySpeakers(clock));
  StemPlayer player(&system, clock);
  writeStem(folder / "a.wav", 44100, [](int, std::int64_t) { return 0.25f; });
  writeStem(folder / "b.wav", 44100, [](int, std::int64_t) { return 0.125f; });
  player.load({{"a", folder / "a.wav"}, {"b", folder / "b.wav"}});
  player.play();
  // Advancing the clock makes the simulated device pull audio, so half a second takes the output
  // well past the scheduled start.
  clock.advance(500'000'000);
  auto& sink = pelorin::testing::speakerSink(system);
  const auto samples = sink.samples();
  ASSERT_GT(samples.size(), 2u * 4800);
  EXPECT_EQ(samples[0], 0.0f) << "silent until the scheduled start";
  // The sink holds interleaved stereo, so the second sample from the end is the left one of the
  // last frame: 0.25 + 0.125 = 0.375.
  EXPECT_NEAR(samples[samples.size() - 2], 0.375f, 1e-6);
}

TEST(StemPlayerTest, StemsDecodedOnAnotherThreadReplaceTheSongWhoseAudioIsReleased) {
  pelorin::testing::TemporaryFolder folder;
  sim::ManualAudioClock clock;
  sim::AudioSystem system(pelorin::testing::memorySpeakers(clock));
  StemPlayer player(&system, clock);
  writeStem(folder / "old.wav", 44100, [](int, std::int64_t) { return 0.25f; });
  writeStem(folder / "new.wav", 22400, [](int, std::int64_t) { return 0.5f; });
  auto decodeElsewhere = [](std::vector<std::pair<QString, std::filesystem::path>> stems) {
    // get() blocks until the decoding is done, so the steps stay in order although the work
    // happens on another thread.
    return std::async(std::launch::async, [stems] { return StemPlayer::decode(stems); }).get();
  };
  auto first = decodeElsewhere({{"old", folder / "old.wav"}});
  ASSERT_FALSE(first.failure);
  ASSERT_EQ(first.stems.size(), 1u);
  // A weak pointer observes the audio without keeping it alive, so it expires only when the last
  // owner lets go.
  const std::weak_ptr<const audiograph::AudioData> firstAudio = first.stems[0].data;
  // The result must be moved in: a copy left in `first` would still own the audio and hide whether
  // the player released it.
  player.install(std::move(first));
  player.play();
  clock.advance(200'000'000);
  ASSERT_TRUE(player.isPlaying());

  auto second = decodeElsewhere({{"new", folder / "new.wav"}});
  EXPECT_FALSE(firstAudio.expired()) << "the playing song stays until the next is installed";
  player.install(std::move(second));
  EXPECT_TRUE(firstAudio.expired()) << "the previous song's audio is released";
  ASSERT_EQ(player.tracks().size(), 1u);
  EXPECT_EQ(player.tracks()[0].id, "new");
  // 22,400 frames divide into exactly 700 buckets of 32.
  EXPECT_EQ(player.tracks()[0].peaks.size(), 700u);
  EXPECT_DOUBLE_EQ(player.duration(), 22400.0 / 44100.0);

  // Decoding does not throw for the missing file. It returns the stems read before it together
  // with the failure, and install then throws that on the caller's thread.
  auto failed = decodeElsewhere({{"new", folder / "new.wav"}, {"bad", folder / "missing.wav"}});
  EXPECT_EQ(failed.stems.size(), 1u);
  EXPECT_TRUE(failed.failure);
  EXPECT_THROW(player.install(std::move(failed)), std::exception);

  // The flag is already set when decoding begins, so not even the first stem is read, and the
  // result carries a failure rather than passing for an empty song.
  const std::atomic<bool> abandoned{true};  // the studio is going away
  const auto none = StemPlayer::decode({{"new", folder / "new.wav"}}, &abandoned);
  EXPECT_TRUE(none.stems.empty());
  EXPECT_TRUE(none.failure);
}

TEST(StemPlayerTest, AnUnreadableStemStopsTheLoadAfterTheOnesBefore) {
  PlayerFixture f;
  std::ofstream(f.folder / "bad.wav") << "not audio";
  // The stems load in order, so a is already a track when the second file throws, and it stays
  // one.
  EXPECT_THROW(f.player.load({f.constant("a", 0.5f), {"bad", f.folder / "bad.wav"}}), std::exception);
  ASSERT_EQ(f.player.tracks().size(), 1u);
  EXPECT_EQ(f.player.tracks()[0].id, "a");
}

}  // namespace
}  // namespace pelorin::stems

