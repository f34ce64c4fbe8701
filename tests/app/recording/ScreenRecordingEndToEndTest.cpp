// A real take: a display with a flashing test window, a tone with a click at
// the moment of the flash, and the microphone, recorded into an MP4 that is
// read back: picture and sound in step, the cursor sidecar where xdotool
// moved the pointer, one report per take. And a take that meets a full disk.
#include <gtest/gtest.h>

#include <QProcess>
#include <atomic>
#include <cmath>

#include "AssetReader.h"
#include "AudioSources.h"
#include "CaptureSettings.h"
#include "FileSizeLimit.h"
#include "RecorderTestSupport.h"
#include "ScreenRecorder.h"
#include "ShareableContent.h"
#include "TestWindow.h"
#include "VideoExporter.h"

namespace pelorin::recording {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
constexpr std::int64_t kNanos = 1'000'000'000;

using test::ToneSource;

// The real exporter, telling the test how far the take has reached: the
// capture time of the newest picture and of the newest sound of each kind.
struct WatchedExporter : VideoExporter {
  std::atomic<int> frames{0};
  std::atomic<std::int64_t> lastFrame{0}, lastAudio{0}, lastMic{0};
  void appendVideo(const capture::VideoFrame& frame) override {
    VideoExporter::appendVideo(frame);
    lastFrame = frame.hostTimeNanos;
    ++frames;
  }
  void appendAudio(const capture::AudioBuffer& buffer) override {
    VideoExporter::appendAudio(buffer);
    lastAudio = buffer.hostTimeNanos;
  }
  void appendMic(const capture::AudioBuffer& buffer) override {
    VideoExporter::appendMic(buffer);
    lastMic = buffer.hostTimeNanos;
  }
  // Picture and both sounds are in the take up to `hostNanos`.
  bool reached(std::int64_t hostNanos) const {
    return lastFrame >= hostNanos && lastAudio >= hostNanos && lastMic >= hostNanos;
  }
};

TEST(ScreenRecordingEndToEndTest, PictureAndSoundStayInStepAndTheCursorIsTracked) {
  const fs::path dir = test::freshFolder("screen-e2e");
  const fs::path file = dir / "take.mp4";
  auto tone = std::make_shared<ToneSource>(0.05f, 440);
  auto mic = std::make_shared<ToneSource>(0.05f, 1000);
  capture::setSystemAudioSource(tone);
  capture::setMicrophoneSource(mic);

  testing::TestWindow pattern(0, 0, 640, 360, {{40, 0x000000}, {40, 0x404040}}, "Patron movil");
  ASSERT_TRUE(testing::xdotool("mousemove 960 540"));
  ScreenRecorder recorder;
  recorder.setSelectedSource(ScreenRecordingSource::display(capture::fetchShareableContent(false, true).displays[0]));
  recorder.setIncludeMicrophone(true);
  recorder.runSavePanel = [&](const QString&) { return std::optional(QUrl::fromLocalFile(QString::fromStdString(file.string()))); };
  auto exporter = std::make_shared<WatchedExporter>();
  recorder.setWriterFactory([&] { return exporter; });
  int reports = 0;
  recorder.onRecordingFinished = [&](const QUrl&) { ++reports; };
  recorder.startRecording();
  const std::int64_t started = capture::hostTimeNanosNow();
  ASSERT_TRUE(recorder.isRecording()) << recorder.errorMessageText().toStdString();

  // Moving stripes, each step in the take before the next, then the flash
  // and the click together; the take goes on until picture and sound from
  // well after the flash are in it.
  for (int step = 0; step < 10; ++step) {
    pattern.setStripes({{40 + step, 0x000000}, {40, 0x404040}});
    const std::int64_t shown = capture::hostTimeNanosNow() + 50'000'000;
    ASSERT_TRUE(test::waitUntil([&] { return exporter->reached(shown); }, 60s)) << "step " << step;
  }
  ASSERT_TRUE(testing::xdotool("mousemove 1440 810"));
  pattern.setStripes({{640, 0xFFFFFF}});
  tone->clickAt = capture::hostTimeNanosNow();
  const std::int64_t after = tone->clickAt + 500'000'000;
  ASSERT_TRUE(test::waitUntil([&] { return exporter->reached(after); }, 60s));
  ASSERT_TRUE(test::waitUntil([&] {
    const auto samples = recorder.cursorTracker().track().samples;
    return !samples.empty() && samples.back().x == 0.75 && samples.back().y == 0.75;
  }, 60s));
  // The take lasts from the start to the stop: on a loaded machine the stop
  // itself may take a while, so the length is bounded on both sides of it.
  const double lengthAtStop = double(capture::hostTimeNanosNow() - started) / kNanos;
  recorder.stopRecording();
  const double lengthAfterStop = double(capture::hostTimeNanosNow() - started) / kNanos;
  recorder.stopRecording();
  EXPECT_EQ(reports, 1);
  ASSERT_TRUE(fs::exists(file)) << recorder.errorMessageText().toStdString();
  capture::setSystemAudioSource(nullptr);
  capture::setMicrophoneSource(nullptr);

  media::AssetReader reader(file);
  EXPECT_GT(reader.duration().seconds(), lengthAtStop - 0.15);
  EXPECT_LT(reader.duration().seconds(), lengthAfterStop + 0.15);
  const auto videoTracks = reader.tracks(media::MediaType::video);
  const auto audioTracks = reader.tracks(media::MediaType::audio);
  ASSERT_EQ(videoTracks.size(), 1u);
  ASSERT_EQ(audioTracks.size(), 1u);
  EXPECT_EQ(videoTracks[0].naturalWidth, 1920);
  auto video = reader.addVideoOutput(videoTracks[0].trackID);
  auto audio = reader.addAudioOutput(audioTracks[0].trackID);
  reader.startReading();
  std::optional<double> flash;
  double lastDark = 0;
  int frames = 0;
  while (auto s = video->copyNextSampleBuffer()) {
    ++frames;
    const std::uint8_t* p = s->pixelBuffer->row(180) + 320 * 4;
    const bool white = p[0] > 200 && p[1] > 200 && p[2] > 200;
    if (!flash && white) flash = s->presentationTime.seconds();
    if (!flash && !white) lastDark = s->presentationTime.seconds();
  }
  std::optional<double> click;
  std::int64_t sampleIndex = 0;
  double quietPeak = 0;
  while (auto s = audio->copyNextSampleBuffer()) {
    const std::int16_t* data = s->audio->int16Channel(0);
    for (std::uint32_t i = 0; i < s->audio->frameLength(); ++i, ++sampleIndex) {
      const double v = std::abs(data[i * 2] / 32768.0);
      if (!click && v > 0.6) click = double(sampleIndex) / 48000;
      if (!click && sampleIndex > 4800) quietPeak = std::max(quietPeak, v);
    }
  }
  ASSERT_TRUE(flash);
  ASSERT_TRUE(click);
  EXPECT_GT(frames, 5);  // how many the encoder keeps up with depends on the machine
  // The tone and the microphone together: louder than either alone.
  EXPECT_GT(quietPeak, 0.07);
  EXPECT_LT(quietPeak, 0.2);
  std::printf("last dark frame at %.4f s, flash at %.4f s, click at %.4f s, %d frames\n", lastDark, *flash, *click,
              frames);
  // The click falls between the last frame before the flash and the first
  // frame showing it, however many frames the encoder kept up with. A frame
  // is stamped with its slot's time, earlier than its pixels by how late the
  // capture woke (under one interval: a busy machine wakes it late), so the
  // first white frame's stamp may come before the click by that much; a dark
  // frame's stamp is no later than its pixels.
  const double interval = 1.0 / 60;  // the take's 60 frames a second
  EXPECT_LE(lastDark, *click + 0.003);
  EXPECT_GE(*flash, *click - interval - 0.003);

  const auto track = CursorTrack::read(dir / "take.cursor.json");
  ASSERT_TRUE(track);
  ASSERT_FALSE(track->samples.empty());
  EXPECT_DOUBLE_EQ(track->samples.front().x, 0.5);
  EXPECT_DOUBLE_EQ(track->samples.front().y, 0.5);
  EXPECT_DOUBLE_EQ(track->samples.back().x, 0.75);
  EXPECT_DOUBLE_EQ(track->samples.back().y, 0.75);
  fs::remove_all(dir);
}

// The disk fills up during a take (this process may write no file past a
// size): the take ends by itself, what reached the disk plays and is filed
// with the length it plays, and the user is told it was cut short.
TEST(ScreenRecordingEndToEndTest, ADiskThatFillsDuringATakeEndsItAndFilesWhatPlays) {
  const fs::path dir = test::freshFolder("screen-e2e-full");
  const fs::path file = dir / "take.mp4";
  auto tone = std::make_shared<ToneSource>(0.05f, 440);
  capture::setSystemAudioSource(tone);
  testing::TestWindow pattern(0, 0, 1280, 720, {{40, 0x000000}, {40, 0x808080}}, "Patron movil");
  ScreenRecorder recorder;
  recorder.setSelectedSource(ScreenRecordingSource::display(capture::fetchShareableContent(false, true).displays[0]));
  recorder.runSavePanel = [&](const QString&) { return std::optional(QUrl::fromLocalFile(QString::fromStdString(file.string()))); };
  // The disk looks roomy to the free-space check; it is the writes that fail.
  recorder.setFreeSpaceProbe([](const fs::path&) { return std::optional<std::uint64_t>(1ull << 40); });
  std::vector<double> filed;
  recorder.onRecordingFinished = [&](const QUrl& url) {
    EXPECT_EQ(url.toLocalFile().toStdString(), file.string());
    filed.push_back(recorder.duration());
  };
  {
    test::FileSizeLimit disk(300 * 1024);
    recorder.startRecording();
    ASSERT_TRUE(recorder.isRecording()) << recorder.errorMessageText().toStdString();
    // A moving picture until the writer meets the full disk and the take ends.
    for (int step = 0; step < 1200 && recorder.isRecording(); ++step) {
      pattern.setStripes({{40 + step % 37, 0x000000}, {30 + step % 23, std::uint32_t(0x808080 + step * 0x010305) & 0xFFFFFF}});
      test::waitUntil([] { return false; }, 50ms);
    }
    EXPECT_FALSE(recorder.isRecording()) << "the take went on after the disk filled";
  }
  capture::setSystemAudioSource(nullptr);
  ASSERT_EQ(filed.size(), 1u) << recorder.errorMessageText().toStdString();
  EXPECT_EQ(recorder.errorMessageText(), QString(kCutShortText));
  ASSERT_TRUE(fs::exists(file));
  EXPECT_LE(fs::file_size(file), 300u * 1024);
  // What ffmpeg plays of it: frames up to about the filed length.
  QProcess ffprobe;
  ffprobe.start("ffprobe", {"-v", "quiet", "-select_streams", "v:0", "-show_entries", "packet=pts_time", "-of",
                            "csv=p=0", QString::fromStdString(file.string())});
  ASSERT_TRUE(ffprobe.waitForFinished(60000));
  const QStringList times = QString::fromUtf8(ffprobe.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
  ASSERT_GT(times.size(), 10);
  double last = 0;
  for (const QString& t : times) last = std::max(last, t.toDouble());
  EXPECT_GT(filed[0], 0.5);
  EXPECT_NEAR(filed[0], last, 0.2) << "filed with the length it plays";
  fs::remove_all(dir);
}

TEST(ScreenRecordingEndToEndTest, ACaptureFailingAfterTheWriterStartedLeavesNoFile) {
  const fs::path dir = test::freshFolder("screen-e2e-fail");
  const fs::path file = dir / "take.mp4";
  ScreenRecorder recorder;
  recorder.setSelectedSource(ScreenRecordingSource::display(capture::fetchShareableContent(false, true).displays[0]));
  recorder.runSavePanel = [&](const QString&) { return std::optional(QUrl::fromLocalFile(QString::fromStdString(file.string()))); };
  recorder.setWriterFactory([&]() -> std::shared_ptr<ScreenTakeWriter> {
    struct Denying : VideoExporter {
      void start(const fs::path& f, int w, int h, bool m) override {
        VideoExporter::start(f, w, h, m);
        capture::setAccessDeniedForTesting(true);  // the capture cannot start now
      }
    };
    return std::make_shared<Denying>();
  });
  recorder.startRecording();
  capture::setAccessDeniedForTesting(false);
  EXPECT_FALSE(recorder.isRecording());
  EXPECT_FALSE(fs::exists(file));
  EXPECT_TRUE(recorder.errorMessage());
  fs::remove_all(dir);
}

}  // namespace
}  // namespace pelorin::recording
