// The audio recorder on a manual main queue, fed through its tap as the
// render thread would: the save panel, the space checks, start failures,
// pause and resume timing, stop, write errors, a disk that fills during a
// take, a take whose program is killed, a folder removed during one, and
// the duration text.
#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cmath>
#include <filesystem>
#include <thread>
#include <vector>

#include "AssetReader.h"
#include "AudioFileReader.h"
#include "AudioRecorder.h"
#include "FileSizeLimit.h"
#include "log/Logger.h"
#include "queue/ManualMainQueue.h"

using namespace pelorin;
using namespace pelorin::recording;
using namespace std::chrono_literals;

namespace {

// Seconds of audio ffmpeg decodes from the file (0 when it cannot).
double playedSeconds(const std::filesystem::path& file) {
  QProcess ffmpeg;
  ffmpeg.start("ffmpeg", {"-v", "quiet", "-i", QString::fromStdString(file.string()), "-f", "f32le", "-ac", "2", "-ar",
                          "48000", "-"});
  if (!ffmpeg.waitForFinished(60000)) return 0;
  return double(ffmpeg.readAllStandardOutput().size()) / (48000 * 2 * sizeof(float));
}

// The left channel as decoded by ffmpeg, at 48 kHz.
std::vector<float> ffmpegLeft(const std::filesystem::path& file) {
  QProcess ffmpeg;
  ffmpeg.start("ffmpeg", {"-v", "quiet", "-i", QString::fromStdString(file.string()), "-f", "f32le", "-ac", "2", "-ar",
                          "48000", "-"});
  if (!ffmpeg.waitForFinished(60000)) return {};
  const QByteArray bytes = ffmpeg.readAllStandardOutput();
  std::vector<float> left(std::size_t(bytes.size()) / (2 * sizeof(float)));
  for (std::size_t i = 0; i < left.size(); ++i) std::memcpy(&left[i], bytes.constData() + i * 8, sizeof(float));
  return left;
}

// The left channel as the program's file reader decodes it (empty when it
// refuses the file).
std::vector<float> fileReaderLeft(const std::filesystem::path& file) {
  try {
    audiograph::AudioFileReader reader(file);
    auto planes = reader.readAll();
    return planes.empty() ? std::vector<float>{} : planes[0];
  } catch (const media::MediaError&) {
    return {};
  }
}

// Audio frames the program's asset reader hands out (0 when it refuses the file).
std::int64_t assetReaderFrames(const std::filesystem::path& file) {
  try {
    media::AssetReader reader(file);
    const auto tracks = reader.tracks(media::MediaType::audio);
    if (tracks.empty()) return 0;
    auto output = reader.addAudioOutput(tracks[0].trackID);
    reader.startReading();
    std::int64_t frames = 0;
    while (auto sample = output->copyNextSampleBuffer())
      if (sample->audio) frames += sample->audio->frameLength();
    return frames;
  } catch (const media::MediaError&) {
    return 0;
  }
}

class AudioRecorderTest : public ::testing::Test {
 protected:
  AudioRecorderTest() {
    log::setSink(logs);
    recorder.runSavePanel = [this](const SavePanelOptions& o) {
      panels.push_back(o);
      return answer;
    };
    recorder.availableSpace = [this](const QString& folder) {
      spaceAskedFor = folder;
      return freeBytes;
    };
    recorder.revealInFileManager = [this](const QUrl& url) { revealed.push_back(url); };
    recorder.onRecordingStopped = [this](const QUrl& url, double d) { stopped.emplace_back(url, d); };
  }
  ~AudioRecorderTest() override { log::setSink(nullptr); }

  QUrl file(const QString& name) const { return QUrl::fromLocalFile(dir.filePath(name)); }
  // Advances the clock in 0.1 s steps, feeding the tap 4800 frames a step,
  // each once the writer has made room for it, however slowly it runs.
  void run(std::chrono::milliseconds total) {
    std::vector<float> block(4800 * 2, 0.25f);
    RecordingTap& tap = recorder.recordingTap();
    for (auto t = 0ms; t < total; t += 100ms) {
      const auto deadline = std::chrono::steady_clock::now() + 60s;
      while (tap.isArmed() && tap.capacityFrames() >= 4800 && tap.unreadFrames() + 4800 > tap.capacityFrames() &&
             std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
      tap.push(block.data(), 4800);
      queue.advance(100ms);
    }
  }
  std::vector<std::string> errors() const {
    std::vector<std::string> lines;
    for (const auto& r : logs->records())
      if (r.category == "AudioRecorder") lines.push_back(r.message);
    return lines;
  }

  QTemporaryDir dir;
  ManualMainQueue queue;
  AudioRecorder recorder{queue};
  std::shared_ptr<log::CaptureSink> logs = std::make_shared<log::CaptureSink>();
  std::optional<QUrl> answer;
  std::vector<SavePanelOptions> panels;
  std::optional<qint64> freeBytes = qint64{1} << 40;
  QString spaceAskedFor;
  std::vector<QUrl> revealed;
  std::vector<std::pair<QUrl, double>> stopped;
};

}  // namespace

TEST_F(AudioRecorderTest, PanelProposesTheNameAndCancelChangesNothing) {
  EXPECT_EQ(recorder.selectedFormat(), RecordingFormat::m4a);
  freeBytes = 5;
  answer = file("full.m4a");
  recorder.startRecording();
  ASSERT_EQ(recorder.errorMessage(), AudioRecorder::kNoSpaceMessage);
  answer.reset();
  recorder.startRecording();
  ASSERT_EQ(panels.size(), 2u);
  EXPECT_TRUE(QRegularExpression(R"(^Pelorin_\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d\.m4a$)")
                  .match(panels[1].proposedFileName)
                  .hasMatch())
      << panels[1].proposedFileName.toStdString();
  EXPECT_TRUE(panels[1].canCreateDirectories);
  EXPECT_FALSE(recorder.isRecording());
  EXPECT_EQ(recorder.errorMessage(), AudioRecorder::kNoSpaceMessage) << "cancel keeps the previous message";
  recorder.setSelectedFormat(RecordingFormat::aiff);
  recorder.startRecording();
  EXPECT_TRUE(panels[2].proposedFileName.endsWith(".aiff"));
}

TEST_F(AudioRecorderTest, TwoHundredMebibytesFreeIsEnoughOneByteLessIsNot) {
  recorder.setSelectedFormat(RecordingFormat::wav);
  freeBytes = AudioRecorder::kMinimumFreeBytes - 1;
  recorder.beginTake(file("short.wav"));
  EXPECT_FALSE(recorder.isRecording());
  EXPECT_EQ(recorder.errorMessage(), AudioRecorder::kNoSpaceMessage);
  EXPECT_EQ(errors(), std::vector<std::string>{"Insufficient disk space for audio recording"});
  EXPECT_FALSE(QFile::exists(file("short.wav").toLocalFile())) << "no file is created";
  EXPECT_EQ(spaceAskedFor, dir.path());

  freeBytes = AudioRecorder::kMinimumFreeBytes;
  recorder.beginTake(file("ok.wav"));
  EXPECT_TRUE(recorder.isRecording());
  EXPECT_FALSE(recorder.hasErrorMessage()) << "cleared by the next confirmed start";
  recorder.stopRecording();

  freeBytes.reset();  // unknown: go ahead
  recorder.beginTake(file("unknown.wav"));
  EXPECT_TRUE(recorder.isRecording());
  recorder.stopRecording();
}

TEST_F(AudioRecorderTest, AFileThatCannotBeCreatedFailsTheStart) {
  recorder.beginTake(file("missing/take.m4a"));
  EXPECT_FALSE(recorder.isRecording());
  EXPECT_EQ(recorder.errorMessage(), AudioRecorder::kStartFailedMessage);
  ASSERT_EQ(errors().size(), 1u);
  EXPECT_EQ(errors()[0].rfind("Error starting recording: ", 0), 0u);
  EXPECT_NE(errors()[0].find("No such file or directory"), std::string::npos);
}

TEST_F(AudioRecorderTest, PausesAreLeftOutOfTheTimeAndTheFile) {
  recorder.setSelectedFormat(RecordingFormat::wav);
  recorder.beginTake(file("take.wav"));
  run(3200ms);
  queue.advance(50ms);
  recorder.pauseRecording();  // at 3.25 s, the timer last showed 3.2 s
  EXPECT_NEAR(recorder.duration(), 3.2, 0.001);
  recorder.pauseRecording();  // a second pause changes nothing
  run(10s);                   // the tap is disarmed: nothing reaches the file
  EXPECT_NEAR(recorder.duration(), 3.2, 0.001) << "the timer holds its value while paused";
  recorder.resumeRecording();
  run(2s);
  recorder.stopRecording();
  ASSERT_EQ(stopped.size(), 1u);
  EXPECT_EQ(stopped[0].first, file("take.wav"));
  EXPECT_NEAR(stopped[0].second, 5.25, 0.1);
  EXPECT_EQ(revealed, std::vector<QUrl>{file("take.wav")});
  const auto bytes = std::filesystem::file_size(file("take.wav").toLocalFile().toStdString());
  const double seconds = static_cast<double>(bytes - 68) / (48000 * 8);
  EXPECT_EQ(recorder.recordingTap().droppedFrames(), 0u);
  EXPECT_NEAR(seconds, 5.2, 0.001) << "the file holds the unpaused stretches only";
}

TEST_F(AudioRecorderTest, StopWhilePausedReportsTheTimeAtThePause) {
  recorder.beginTake(file("take.m4a"));
  recorder.resumeRecording();  // not paused: nothing
  run(1500ms);
  recorder.pauseRecording();
  run(3s);
  recorder.stopRecording();
  ASSERT_EQ(stopped.size(), 1u);
  EXPECT_NEAR(stopped[0].second, 1.5, 0.1);
  EXPECT_FALSE(recorder.isRecording());
  EXPECT_FALSE(recorder.isPaused());
  EXPECT_EQ(recorder.outputURL(), file("take.m4a")) << "kept until the next start";
}

TEST_F(AudioRecorderTest, PauseWhileIdleChangesNothing) {
  recorder.pauseRecording();
  EXPECT_FALSE(recorder.isPaused());
  recorder.resumeRecording();
  EXPECT_FALSE(recorder.isRecording());
}

// Free space is looked at when a take starts; little room left later does
// not end it while its writes succeed.
TEST_F(AudioRecorderTest, LittleSpaceLeftDuringATakeDoesNotEndIt) {
  recorder.setSelectedFormat(RecordingFormat::wav);
  recorder.beginTake(file("take.wav"));
  run(2s);
  freeBytes = 1000;
  run(12s);
  EXPECT_TRUE(recorder.isRecording());
  EXPECT_FALSE(recorder.hasErrorMessage());
  recorder.stopRecording();
  ASSERT_EQ(stopped.size(), 1u);
  EXPECT_NEAR(stopped[0].second, 14.0, 0.15);
  EXPECT_FALSE(recorder.hasErrorMessage());
}

TEST_F(AudioRecorderTest, AWriteErrorEndsTheTakeWithoutReportingIt) {
  recorder.setSelectedFormat(RecordingFormat::wav);
  const QString link = dir.filePath("full.wav");
  std::filesystem::create_symlink("/dev/full", link.toStdString());
  recorder.beginTake(QUrl::fromLocalFile(link));
  ASSERT_TRUE(recorder.isRecording());
  // The writer thread meets the error in its own time; the recorder's timer
  // notices it on a later tick.
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (recorder.isRecording() && std::chrono::steady_clock::now() < deadline) {
    run(100ms);
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_FALSE(recorder.isRecording());
  EXPECT_EQ(recorder.errorMessage(), AudioRecorder::kWriteFailedMessage);
  EXPECT_TRUE(stopped.empty());
  EXPECT_TRUE(revealed.empty());
}

// A full disk during a take (this process may write no file past a size):
// each format keeps what reached the disk as a playable file, which is filed
// with the length it plays, and the user is told the take was cut short.
TEST_F(AudioRecorderTest, ADiskThatFillsDuringATakeKeepsWhatPlaysAndSaysItWasCutShort) {
  struct Case {
    RecordingFormat format;
    const char* name;
    rlim_t limit;  // about two seconds of the format
  } cases[] = {{RecordingFormat::m4a, "full.m4a", 64 * 1024},
               {RecordingFormat::wav, "full.wav", 768 * 1024},
               {RecordingFormat::aiff, "full.aiff", 768 * 1024}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    stopped.clear();
    revealed.clear();
    recorder.setSelectedFormat(c.format);
    {
      test::FileSizeLimit disk(c.limit);
      recorder.beginTake(file(c.name));
      ASSERT_TRUE(recorder.isRecording());
      for (int i = 0; i < 300 && recorder.isRecording(); ++i) {
        run(100ms);
        std::this_thread::sleep_for(5ms);  // let the writer thread meet the full disk
      }
      ASSERT_FALSE(recorder.isRecording()) << "the take goes on after the disk filled";
    }
    const std::filesystem::path path = file(c.name).toLocalFile().toStdString();
    ASSERT_TRUE(std::filesystem::exists(path));
    const double plays = playedSeconds(path);
    EXPECT_GT(plays, 0.5) << "what reached the disk plays";
    ASSERT_EQ(stopped.size(), 1u) << "the take is filed";
    EXPECT_EQ(stopped[0].first, file(c.name));
    EXPECT_NEAR(stopped[0].second, plays, 0.1) << "filed with the length it plays, not the time it ran";
    EXPECT_EQ(recorder.errorMessage(), QString::fromUtf8(kCutShortText));
    EXPECT_EQ(revealed.size(), 1u);
  }
}

// The program dies (SIGKILL) in the middle of a take: the file as it stands
// plays in ffmpeg and in both of the program's readers up to its last
// second, every frame whole (the tap carried nothing but 0.25).
TEST_F(AudioRecorderTest, ATakeCutByACrashPlaysUpToItsLastSecond) {
  for (RecordingFormat format : {RecordingFormat::wav, RecordingFormat::aiff}) {
    SCOPED_TRACE(rawValue(format));
    const QUrl url = file(QString("crash.") + fileExtension(format).data());
    const std::filesystem::path path = url.toLocalFile().toStdString();
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // 2.5 s of sound in real time, all of it handed to the writer; then
      // the program hangs until it is killed.
      recorder.setSelectedFormat(format);
      recorder.beginTake(url);
      for (int i = 0; i < 25; ++i) {
        run(100ms);
        std::this_thread::sleep_for(100ms);
      }
      while (recorder.recordingTap().unreadFrames() > 0) std::this_thread::sleep_for(5ms);
      std::this_thread::sleep_for(200ms);
      (void)!::write(ready[1], "k", 1);
      for (;;) ::pause();
    }
    ::close(ready[1]);
    pollfd wait{ready[0], POLLIN, 0};
    const bool told = ::poll(&wait, 1, 120'000) == 1;
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(ready[0]);
    ASSERT_TRUE(told) << "the take never got going";

    const std::vector<float> ffmpeg = ffmpegLeft(path);
    const std::vector<float> reader = fileReaderLeft(path);
    const std::int64_t assetFrames = assetReaderFrames(path);
    std::printf("%s: ffmpeg %.3f s, file reader %.3f s, asset reader %.3f s\n", rawValue(format).data(),
                double(ffmpeg.size()) / 48000, double(reader.size()) / 48000, double(assetFrames) / 48000);
    for (double seconds : {double(ffmpeg.size()) / 48000, double(reader.size()) / 48000, double(assetFrames) / 48000}) {
      EXPECT_GE(seconds, 1.5) << "what was written before the last second plays";
      EXPECT_LE(seconds, 2.5 + 1e-6);
    }
    EXPECT_EQ(std::count(ffmpeg.begin(), ffmpeg.end(), 0.25f), long(ffmpeg.size())) << "a frame cut in two";
    EXPECT_EQ(std::count(reader.begin(), reader.end(), 0.25f), long(reader.size())) << "a frame cut in two";
  }
}

// The take's folder is removed while it records: the file written to it is
// gone, so nothing is reported and the save error shows.
TEST_F(AudioRecorderTest, ATakeWhoseFolderWasRemovedIsNotReportedFinished) {
  for (RecordingFormat format : {RecordingFormat::m4a, RecordingFormat::wav}) {
    const QString folder = dir.filePath(QString("gone-%1").arg(int(format)));
    std::filesystem::create_directories(folder.toStdString());
    recorder.setSelectedFormat(format);
    recorder.beginTake(QUrl::fromLocalFile(folder + "/take." + fileExtension(format).data()));
    ASSERT_TRUE(recorder.isRecording());
    run(1s);
    std::filesystem::remove_all(folder.toStdString());
    run(1s);
    recorder.stopRecording();
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_TRUE(stopped.empty()) << rawValue(format);
    EXPECT_TRUE(revealed.empty());
    EXPECT_EQ(recorder.errorMessage(), AudioRecorder::kWriteFailedMessage);
  }
}

TEST(AudioRecorderText, FormattedDuration) {
  const std::pair<double, const char*> cases[] = {
      {0, "00:00.0"}, {59.96, "00:59.9"}, {65.37, "01:05.3"}, {7500, "125:00.0"}, {std::nan(""), "00:00.0"}};
  for (const auto& [seconds, text] : cases) EXPECT_EQ(AudioRecorder::formattedDuration(seconds), text) << seconds;
}
