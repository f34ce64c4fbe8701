// Screen recordings of the whole program's sound: a simulated application
// plays a tone through the engine (virtual device, driver ring, the
// engine's render) on the real audio clock while the screen of a private X
// server is recorded; the engine's own taps hand the recorder its processed
// output and its microphone. The MP4 is then decoded with ffmpeg and
// examined with ffprobe: the application's tone (and the microphone's, when
// it is on) at the right frequency, and the picture's frames. And a take of
// a clicking application and an on-screen clock: the sound stays on the
// picture across periods the renderer misses and across a pause.
#include <QProcess>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "AudioSources.h"
#include "HoldingClock.h"
#include "RecorderTestSupport.h"
#include "ScreenRecorder.h"
#include "ShareableContent.h"
#include "SoundOnPicture.h"
#include "VideoExporter.h"
#include "support/EngineFixture.h"

namespace pelorin::recording {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr double kAppTone = 440.0;
constexpr double kMicTone = 1000.0;

// Interleaved stereo float at 48 kHz, decoded by ffmpeg.
std::vector<float> decodeAudio(const fs::path& file) {
  QProcess ffmpeg;
  ffmpeg.start("ffmpeg", {"-v", "error", "-i", QString::fromStdString(file.string()), "-map", "0:a:0", "-f", "f32le",
                          "-acodec", "pcm_f32le", "-ar", "48000", "-ac", "2", "-"});
  if (!ffmpeg.waitForFinished(30000) || ffmpeg.exitCode() != 0) {
    ADD_FAILURE() << "ffmpeg: " << ffmpeg.readAllStandardError().toStdString();
    return {};
  }
  const QByteArray bytes = ffmpeg.readAllStandardOutput();
  std::vector<float> samples(static_cast<std::size_t>(bytes.size()) / sizeof(float));
  std::memcpy(samples.data(), bytes.constData(), samples.size() * sizeof(float));
  return samples;
}

// One line of ffprobe's compact output for the file's first stream of a kind.
QString probe(const fs::path& file, const char* stream, const char* entries) {
  QProcess ffprobe;
  ffprobe.start("ffprobe", {"-v", "error", "-select_streams", stream, "-count_frames", "-show_entries",
                            QString("stream=") + entries, "-of", "csv=p=0", QString::fromStdString(file.string())});
  if (!ffprobe.waitForFinished(30000) || ffprobe.exitCode() != 0) {
    ADD_FAILURE() << "ffprobe: " << ffprobe.readAllStandardError().toStdString();
    return {};
  }
  return QString::fromUtf8(ffprobe.readAllStandardOutput()).trimmed();
}

// The amplitude of the component at `frequency` in the left channel over
// [from, from + count) frames (Goertzel, one bin).
double amplitudeAt(const std::vector<float>& stereo, std::size_t from, std::size_t count, double frequency) {
  const double w = 2 * M_PI * frequency / 48000.0;
  double s1 = 0, s2 = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const double s = stereo[2 * (from + i)] + 2 * std::cos(w) * s1 - s2;
    s2 = s1;
    s1 = s;
  }
  const double power = s1 * s1 + s2 * s2 - 2 * std::cos(w) * s1 * s2;
  return 2 * std::sqrt(std::max(power, 0.0)) / double(count);
}

// Amplitudes over 100 ms blocks, from 0.5 s to 0.25 s before the end.
std::vector<double> blockAmplitudes(const std::vector<float>& stereo, double frequency) {
  std::vector<double> blocks;
  for (std::size_t from = 24000; 2 * (from + 4800 + 12000) <= stereo.size(); from += 4800)
    blocks.push_back(amplitudeAt(stereo, from, 4800, frequency));
  return blocks;
}

double medianAmplitude(const std::vector<float>& stereo, double frequency) {
  std::vector<double> blocks = blockAmplitudes(stereo, frequency);
  if (blocks.empty()) return 0;
  std::nth_element(blocks.begin(), blocks.begin() + long(blocks.size() / 2), blocks.end());
  return blocks[blocks.size() / 2];
}

// A tone's level where it plays: the largest block amplitude. On a loaded
// machine a real-time thread of the simulated devices can miss its slots and
// the sources fill the gaps with silence, for longer than half the take at
// times; a block the tone fills still shows its level exactly, and a gain
// applied twice or not at all still shows.
double levelWherePlaying(const std::vector<float>& stereo, double frequency) {
  const std::vector<double> blocks = blockAmplitudes(stereo, frequency);
  return blocks.empty() ? 0 : *std::max_element(blocks.begin(), blocks.end());
}

// The live writer, counting the sound frames it took into the file.
struct CountingExporter : VideoExporter {
  void appendAudio(const capture::AudioBuffer& buffer) override {
    const long before = appendedAudio();
    VideoExporter::appendAudio(buffer);
    if (appendedAudio() > before && buffer.sampleRate > 0) soundFrames += buffer.frameCount() * 48000L / buffer.sampleRate;
  }
  std::atomic<long> soundFrames{0};  // at 48 kHz
};

class ScreenRecordingEngineTest : public testing::EngineFixture {
 protected:
  // The machine on the real audio clock: the screen capture runs in real
  // time, so the sound has to as well. A microphone hears a 1 kHz tone.
  audio::AudioEngine& makeRealTimeEngine() {
    sim::AudioSystem::Options o;
    sim::HardwareDeviceConfig mic = microphoneConfig();
    mic.source = {sim::HardwareDeviceConfig::Source::Kind::Tone, kMicTone, 0.25f, {}};
    o.hardware.devices = {speakersConfig(), mic};
    o.pluginFolder = driver->pluginFolder();
    system = std::make_unique<sim::AudioSystem>(o);
    audio::AudioEngine& e = makeEngine();
    e.setSelectedInputDeviceID(system->hardwareDeviceByUID("mic")->id());
    return e;
  }

  // The main queue follows real time while the event loop runs: for
  // `least`, then until `enough` holds (a minute more at most).
  void pump(std::chrono::milliseconds least, const std::function<void()>& each = {},
            const std::function<bool()>& enough = {}) {
    test::followRealTime(queue, least, each, enough);
  }

  struct Take {
    fs::path file;
    bool micCapturedBefore = false;
    bool micCapturedDuring = false;
    bool micHeldAfter = true;
  };

  Take record(const fs::path& dir) {
    audio::AudioEngine& e = *engine;
    ScreenRecorder& recorder = e.screenRecorder();
    auto writer = std::make_shared<CountingExporter>();
    recorder.setWriterFactory([writer] { return writer; });
    recorder.setSelectedSource(ScreenRecordingSource::display(capture::fetchShareableContent(false, true).displays[0]));
    recorder.setIncludeMicrophone(true);
    Take take;
    take.file = dir / "take.mp4";
    recorder.runSavePanel = [&](const QString&) {
      return std::optional(QUrl::fromLocalFile(QString::fromStdString(take.file.string())));
    };
    pump(300ms);  // the engine settles; nobody reads the virtual microphone
    take.micCapturedBefore = e.isCapturingMic();
    recorder.startRecording();
    EXPECT_TRUE(recorder.isRecording()) << recorder.errorMessageText().toStdString();
    // 2.5 s of sound and a few frames in the file, however long a loaded
    // machine takes to deliver them.
    pump(
        2500ms, [&] { take.micCapturedDuring = take.micCapturedDuring || e.isCapturingMic(); },
        [&] { return writer->soundFrames.load() >= 2.5 * 48000 && writer->appendedVideo() > 5; });
    std::printf("the writer took %ld sound frames and %ld pictures (%ld dropped)\n", writer->soundFrames.load(),
                writer->appendedVideo(), writer->droppedVideo());
    recorder.stopRecording();
    pump(100ms);
    take.micHeldAfter = e.isMicHeldForScreenRecording();
    return take;
  }
};

TEST_F(ScreenRecordingEngineTest, TheRecordingCarriesTheApplicationsToneAndTheMicrophone) {
  const fs::path dir = test::freshFolder("screen-engine");
  audio::AudioEngine& e = makeRealTimeEngine();
  ASSERT_TRUE(e.isRunning());
  ASSERT_TRUE(e.micEnabled());
  e.setMicVolume(0.5);  // the recorder's microphone gain
  auto app = system->playApplication({sim::SimulatedApplicationConfig::Kind::Tone, kAppTone, 0.2f, {}, {}});
  ASSERT_TRUE(app) << app.error();

  const Take take = record(dir);
  ASSERT_TRUE(fs::exists(take.file));
  EXPECT_FALSE(take.micCapturedBefore);
  EXPECT_TRUE(take.micCapturedDuring) << "the recording holds the microphone open";
  EXPECT_FALSE(take.micHeldAfter);

  EXPECT_EQ(probe(take.file, "a:0", "codec_name,sample_rate,channels"), "aac,48000,2");
  const QStringList video = probe(take.file, "v:0", "codec_name,width,nb_read_frames").split(',');
  ASSERT_EQ(video.size(), 3);
  EXPECT_EQ(video[0], "h264");
  EXPECT_EQ(video[1], "1920");
  EXPECT_GT(video[2].toInt(), 5) << "the frames the take waited for";
  std::printf("%d video frames\n", video[2].toInt());

  const std::vector<float> sound = decodeAudio(take.file);
  const std::size_t frames = sound.size() / 2;
  ASSERT_GT(frames, 48000u * 2);
  // 100 ms blocks from half a second in: both tones at their levels,
  // nothing between or above.
  const double app440 = levelWherePlaying(sound, kAppTone);
  const double mic1k = levelWherePlaying(sound, kMicTone);
  std::printf("440 Hz %.4f, 1000 Hz %.4f, 700 Hz %.4f, 2500 Hz %.4f\n", app440, mic1k,
              medianAmplitude(sound, 700), medianAmplitude(sound, 2500));
  // The application's tone as it played (0.2 at unity volume), the
  // microphone's (0.25) scaled once by the microphone volume.
  EXPECT_NEAR(app440, 0.2, 0.03);
  EXPECT_NEAR(mic1k, 0.125, 0.02);
  for (double other : {300.0, 700.0, 1500.0, 2500.0}) {
    SCOPED_TRACE(other);
    EXPECT_LT(medianAmplitude(sound, other), std::min(app440, mic1k) / 10);
  }
  fs::remove_all(dir);
}

TEST_F(ScreenRecordingEngineTest, WithTheMicrophoneOffOnlyTheApplicationIsHeard) {
  const fs::path dir = test::freshFolder("screen-engine-nomic");
  audio::AudioEngine& e = makeRealTimeEngine();
  e.setMicEnabled(false);
  auto app = system->playApplication({sim::SimulatedApplicationConfig::Kind::Tone, kAppTone, 0.2f, {}, {}});
  ASSERT_TRUE(app) << app.error();

  const Take take = record(dir);
  ASSERT_TRUE(fs::exists(take.file));
  EXPECT_FALSE(take.micCapturedDuring) << "a switched-off microphone stays closed";
  const std::vector<float> sound = decodeAudio(take.file);
  ASSERT_GT(sound.size() / 2, 48000u * 2);
  const double app440 = levelWherePlaying(sound, kAppTone);
  EXPECT_NEAR(app440, 0.2, 0.03);
  EXPECT_LT(levelWherePlaying(sound, kMicTone), app440 / 10);
  fs::remove_all(dir);
}

// A take of a window that shows the host clock's millisecond while an
// application clicks every second (see SoundOnPicture.h). The renderer is
// held back twice (two periods and more each, as a loaded machine does), and
// later the take is paused: the clicks are heard at the same point of the
// clock's second before, after the misses (once the engine's cushion has
// caught up: until then the speakers, too, play late) and after the pause,
// within 5 ms.
TEST_F(ScreenRecordingEngineTest, TheSoundStaysOnThePictureAcrossMissedPeriodsAndAPause) {
  using namespace std::chrono;
  const fs::path dir = test::freshFolder("screen-engine-sync");
  testing::HoldingClock holding;
  // The engine's threads call into the clock: they end before it goes,
  // however the test ends.
  const auto beforeTheClock = qScopeGuard([this] {
    engine.reset();
    system.reset();
  });
  sim::AudioSystem::Options o;
  o.hardware.devices = {speakersConfig()};
  o.pluginFolder = driver->pluginFolder();
  o.clock = &holding;
  system = std::make_unique<sim::AudioSystem>(o);
  audio::AudioEngine& e = makeEngine();
  ASSERT_TRUE(e.isRunning());
  testing::writeClickEverySecond(dir / "clicks.wav");
  auto app = system->playApplication({sim::SimulatedApplicationConfig::Kind::WavFile, 0, 0, dir / "clicks.wav", {}});
  ASSERT_TRUE(app) << app.error();

  testing::SecondBar bar(100, 100);
  ScreenRecorder& recorder = e.screenRecorder();
  pump(300ms);  // the window is listed once it is on screen
  for (const auto& w : capture::fetchShareableContent(false, true).windows)
    if (w.windowID == bar.id()) recorder.setSelectedSource(ScreenRecordingSource::window(w));
  ASSERT_TRUE(recorder.selectedSource());
  const fs::path file = dir / "sync.mp4";
  recorder.runSavePanel = [&](const QString&) {
    return std::optional(QUrl::fromLocalFile(QString::fromStdString(file.string())));
  };
  const auto seconds = [start = steady_clock::now()] { return duration<double>(steady_clock::now() - start).count(); };
  recorder.startRecording();
  ASSERT_TRUE(recorder.isRecording()) << recorder.errorMessageText().toStdString();
  const double started = seconds();
  pump(4000ms);
  const double held = seconds() - started;
  for (int i = 0; i < 2; ++i) {
    holding.holdBack("output unit", 25ms);  // two periods and a bit
    pump(400ms);
  }
  // The speakers themselves now play late by what the renderer missed,
  // until the engine's cushion has caught up again (a few seconds).
  pump(8000ms);
  const double paused = seconds() - started;
  recorder.pauseRecording();
  pump(1500ms);
  recorder.resumeRecording();
  const double resumed = seconds() - started;
  pump(4000ms);
  recorder.stopRecording();
  const double length = seconds() - started - (resumed - paused);

  ASSERT_TRUE(fs::exists(file));
  const std::vector<testing::ClickPhase> clicks = testing::clickPhases(file);
  for (const auto& c : clicks) std::printf("click at %.3f s: %.1f ms into the clock's second\n", c.fileSeconds, c.phaseMs);
  int before = 0, afterMisses = 0, afterPause = 0;
  // File times: the take's time without its pause (the first sample came
  // within moments of the start).
  const double steady = testing::phaseBetween(clicks, 0.5, held - 0.3, &before);
  const double missed = testing::phaseBetween(clicks, held + 0.8 + 5.0, paused - 0.3, &afterMisses);
  const double again = testing::phaseBetween(clicks, paused + 0.3, length - 0.3, &afterPause);
  ASSERT_GE(before, 2);
  ASSERT_GE(afterMisses, 2);
  ASSERT_GE(afterPause, 2);
  std::printf("before %.1f ms, after the missed periods %.1f ms, after the pause %.1f ms\n", steady, missed, again);
  EXPECT_LT(std::abs(testing::phaseDifference(missed, steady)), 5.0) << "the sound moved against the picture";
  EXPECT_LT(std::abs(testing::phaseDifference(again, steady)), 5.0) << "the pause moved the sound against the picture";
  fs::remove_all(dir);
}

}  // namespace
}  // namespace pelorin::recording
