// Takes of the screen recorder with a stand-in writer: the start sequence
// and its failures, re-entry, pause and duration, the microphone gain, free
// space, the sidecar and the stop of a stream that broke.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <cmath>

#include "CaptureSettings.h"
#include "RecorderTestSupport.h"
#include "ScreenRecorder.h"
#include "ShareableContent.h"
#include "TestWindow.h"

namespace pelorin::recording {
namespace {

namespace fs = std::filesystem;
using test::FakeWriter;
using test::waitUntil;

constexpr std::int64_t kSecond = 1'000'000'000;

// Gives a test its own folder, recorder and lists, with the save panel, writer and free-space
// check replaced so that no dialog or real disk decides the outcome. The order of the members
// matters: file is built from dir, and panelAnswer from file.
struct ScreenRecorderTest : ::testing::Test {
  fs::path dir = test::freshFolder("screen-recorder");
  fs::path file = dir / "take.mp4";
  ScreenRecorder recorder;
  // Holds the writers the factory handed out, so a test can look at them after the take. Its size
  // also tells how many starts got as far as asking for a writer.
  std::vector<std::shared_ptr<FakeWriter>> writers;
  std::vector<QUrl> finished;
  std::vector<double> durationsSeen;
  // Read when the panel is run, so a test may change it up to startRecording(). Resetting it plays
  // a cancelled panel.
  std::optional<QUrl> panelAnswer = QUrl::fromLocalFile(QString::fromStdString(file.string()));
  QString proposedName;

  void SetUp() override {
    recorder.setWriterFactory([this] {
      writers.push_back(std::make_shared<FakeWriter>());
      return writers.back();
    });
    recorder.runSavePanel = [this](const QString& proposed) {
      proposedName = proposed;
      return panelAnswer;
    };
    recorder.onRecordingFinished = [this](const QUrl& url) {
      finished.push_back(url);
      // The duration has to be read inside the callback, because it is back to 0 once
      // stopRecording() has returned.
      durationsSeen.push_back(recorder.duration());
    };
    // Reports 2^40 bytes free, so the space on the machine running the tests plays no part.
    recorder.setFreeSpaceProbe([](const fs::path&) { return std::optional<std::uint64_t>(1ull << 40); });
    selectDisplay();
  }
  void TearDown() override { fs::remove_all(dir); }
  void selectDisplay() {
    recorder.setSelectedSource(ScreenRecordingSource::display(capture::fetchShareableContent(false, true).displays[0]));
  }
  // If no listed window has this id, the selection stays as it was, which after SetUp() is the
  // display.
  void selectWindow(std::uint32_t id) {
    for (const auto& w : capture::fetchShareableContent(false, true).windows)
      if (w.windowID == id) recorder.setSelectedSource(ScreenRecordingSource::window(w));
  }
};

TEST_F(ScreenRecorderTest, ATakeRunsWriterCaptureAndCursorAndReportsOnce) {
  recorder.setIncludeMicrophone(true);
  recorder.startRecording();
  ASSERT_TRUE(recorder.isRecording());
  EXPECT_TRUE(QRegularExpression(R"(^Pelorin_Screen_\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d\.mp4$)")
                  .match(proposedName)
                  .hasMatch())
      << proposedName.toStdString();
  ASSERT_EQ(writers.size(), 1u);
  EXPECT_EQ(writers[0]->width, 1920);
  EXPECT_EQ(writers[0]->height, 1080);
  EXPECT_TRUE(writers[0]->includeMic);
  EXPECT_TRUE(recorder.cursorTracker().isRunning());

  recorder.startRecording();  // a second start does nothing
  EXPECT_EQ(writers.size(), 1u);

  // Waits until capture is really feeding the writer, so the check after the stop that no more
  // frames come means something.
  ASSERT_TRUE(waitUntil([&] { return writers[0]->frames() >= 3; }));
  // Stopping from inside the callback (a second stop) changes nothing.
  recorder.onRecordingFinished = [this](const QUrl& url) {
    finished.push_back(url);
    // The nested call comes while the outer stop is still reporting. The take must already count
    // as ended by then, or the writer would be finished twice and the callback would call itself
    // again.
    recorder.stopRecording();
  };
  recorder.stopRecording();
  recorder.stopRecording();
  EXPECT_FALSE(recorder.isRecording());
  EXPECT_EQ(writers[0]->finishes, 1);
  ASSERT_EQ(finished.size(), 1u);
  EXPECT_EQ(finished[0].toLocalFile().toStdString(), file.string());
  EXPECT_EQ(recorder.lastRecordingURL(), finished[0]);
  EXPECT_TRUE(fs::exists(dir / "take.cursor.json"));
  EXPECT_FALSE(recorder.errorMessage());
  const int frames = writers[0]->frames();
  // At 60 frames a second, 60 ms is more than three frame intervals, time enough for a capture
  // that was still running to deliver another frame.
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  EXPECT_EQ(writers[0]->frames(), frames);  // nothing after the stop
}

TEST_F(ScreenRecorderTest, NothingStartsWithoutSourceOrChosenFile) {
  // Two ways of not starting, one after the other: no source, then a source but a cancelled panel.
  // Neither counts as an error, so no message is set and no writer is made.
  recorder.setSelectedSource(std::nullopt);
  recorder.startRecording();
  panelAnswer.reset();
  selectDisplay();
  recorder.startRecording();
  EXPECT_FALSE(recorder.isRecording());
  EXPECT_TRUE(writers.empty());
  EXPECT_FALSE(recorder.errorMessage());
}

TEST_F(ScreenRecorderTest, ACaptureThatCannotStartLeavesNoFileAndShowsTheError) {
  recorder.setWriterFactory([this] {
    auto writer = std::make_shared<FakeWriter>();
    // Access is withdrawn from within the writer's own start, so the writer is already running
    // when the capture fails. That is the case where a file has to be cleaned up again.
    writer->onStart = [] { capture::setAccessDeniedForTesting(true); };
    writers.push_back(writer);
    return writer;
  });
  recorder.startRecording();
  // Restored before the checks, so a failing one cannot leave access denied for later tests.
  capture::setAccessDeniedForTesting(false);
  EXPECT_FALSE(recorder.isRecording());
  ASSERT_EQ(writers.size(), 1u);
  EXPECT_EQ(writers[0]->cancels, 1);
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(recorder.errorMessage(), QString("Screen capture access was denied"));
  // A start that failed leaves no take behind, so a stop afterwards has nothing to finish or
  // report.
  recorder.stopRecording();
  EXPECT_TRUE(finished.empty());
}

// The stand-in's file ("partial") is no movie: a failed finish leaves
// nothing that plays, so nothing is reported and the take is removed.
TEST_F(ScreenRecorderTest, AFailedFinishWhoseFileCannotPlayReportsNothingAndRemovesTheTake) {
  recorder.startRecording();
  ASSERT_TRUE(recorder.isRecording());
  writers[0]->failFinish = true;
  ASSERT_TRUE(waitUntil([&] { return writers[0]->frames() >= 1; }));
  recorder.stopRecording();
  EXPECT_TRUE(finished.empty());
  // The failed finish is followed by a cancel, and the cursor sidecar goes along with the movie.
  EXPECT_EQ(writers[0]->cancels, 1);
  EXPECT_FALSE(fs::exists(file));
  EXPECT_FALSE(fs::exists(dir / "take.cursor.json"));
  EXPECT_EQ(recorder.errorMessage(), QString(kSaveFailedText));
  EXPECT_FALSE(recorder.isRecording());
}

TEST_F(ScreenRecorderTest, AWriterThatFailsDuringTheTakeEndsItAtTheNextTick) {
  recorder.startRecording();
  ASSERT_TRUE(recorder.isRecording());
  // A tick with a healthy writer must leave the take running; otherwise the stop below would prove
  // nothing about the failure.
  recorder.tick();
  EXPECT_TRUE(recorder.isRecording());
  // The recorder learns of the failure by looking at the writer in tick(), so nothing happens
  // until the next one. The user is then shown the general save error, not this text.
  writers[0]->failing = "Cannot write movie data: File too large";
  writers[0]->failFinish = true;
  recorder.tick();
  EXPECT_FALSE(recorder.isRecording());
  EXPECT_EQ(writers[0]->finishes, 1);
  EXPECT_TRUE(finished.empty());
  EXPECT_EQ(recorder.errorMessage(), QString(kSaveFailedText));
}

// The folder is removed during the take: the finished file is not there,
// so nothing is reported and the save error shows.
TEST_F(ScreenRecorderTest, ATakeWhoseFolderWasRemovedIsNotReportedFinished) {
  const fs::path sub = dir / "gone";
  fs::create_directories(sub);
  panelAnswer = QUrl::fromLocalFile(QString::fromStdString((sub / "take.mp4").string()));
  recorder.startRecording();
  ASSERT_TRUE(recorder.isRecording());
  // The writer is not told to fail here. The recorder has to notice by itself that the file is
  // missing after a finish that raised no error.
  fs::remove_all(sub);
  recorder.stopRecording();
  EXPECT_EQ(writers[0]->finishes, 1);
  EXPECT_TRUE(finished.empty());
  EXPECT_TRUE(recorder.lastRecordingURL().isEmpty());
  EXPECT_EQ(recorder.errorMessage(), QString(kSaveFailedText));
  EXPECT_FALSE(recorder.isRecording());
}

// Free space is looked at when a take starts only: little room left later
// does not end a take whose writes succeed.
TEST_F(ScreenRecorderTest, FreeSpaceIsCheckedAtStartOnly) {
  // One byte too few refuses the take, while exactly the minimum, set further down, lets it start.
  std::uint64_t free = ScreenRecorder::kMinimumFreeBytes - 1;
  // The probe is given the folder of the chosen file, not the file itself. It reads free by
  // reference, so the later assignments change its answer.
  recorder.setFreeSpaceProbe([&](const fs::path& folder) {
    EXPECT_EQ(folder, dir);
    return std::optional<std::uint64_t>(free);
  });
  recorder.startRecording();
  EXPECT_FALSE(recorder.isRecording());
  EXPECT_TRUE(writers.empty());
  EXPECT_EQ(recorder.errorMessage(), QString(ScreenRecorder::kNoSpaceMessage));

  std::int64_t now = 1000 * kSecond;
  recorder.setHostClock([&] { return now; });
  free = ScreenRecorder::kMinimumFreeBytes;  // exactly enough
  recorder.startRecording();
  ASSERT_TRUE(recorder.isRecording());
  // A start that succeeds clears the message left by the refused one.
  EXPECT_FALSE(recorder.errorMessage());
  free = 1000;
  // The replaced clock moves a second with every tick, so twelve seconds of take pass without
  // waiting.
  for (int second = 0; second < 12; ++second) {
    now += kSecond;
    recorder.tick();
  }
  EXPECT_TRUE(recorder.isRecording());
  EXPECT_FALSE(recorder.errorMessage());
  recorder.stopRecording();
  EXPECT_FALSE(recorder.errorMessage());
  EXPECT_EQ(finished.size(), 1u);
  EXPECT_EQ(writers[0]->finishes, 1);
}

TEST_F(ScreenRecorderTest, DurationLeavesPausesOutAndTheCallbackStillSeesIt) {
  // The take starts at 500 s and pauses at 510, giving 10 s. The 5 s up to the resume at 515 are
  // left out, and 2 s more make 12.
  std::int64_t now = 500 * kSecond;
  recorder.setHostClock([&] { return now; });
  recorder.startRecording();
  ASSERT_TRUE(recorder.isRecording());
  now += 10 * kSecond;
  recorder.tick();
  EXPECT_DOUBLE_EQ(recorder.duration(), 10.0);
  recorder.pauseRecording();
  recorder.pauseRecording();
  now += 5 * kSecond;
  recorder.tick();
  EXPECT_DOUBLE_EQ(recorder.duration(), 10.0);
  recorder.resumeRecording();
  now += 2 * kSecond;
  recorder.tick();
  EXPECT_DOUBLE_EQ(recorder.duration(), 12.0);
  EXPECT_EQ(recorder.formattedDuration(), "00:12.0");
  // The writer is told of a pause and a resume with their host times, so it can cut the same
  // stretch. The second pauseRecording() call must not show up here.
  const std::vector<std::pair<char, std::int64_t>> expected{{'p', 510 * kSecond}, {'r', 515 * kSecond}};
  EXPECT_EQ(writers[0]->pauses, expected);
  recorder.pauseRecording();
  recorder.stopRecording();  // stopping while paused finishes normally
  ASSERT_EQ(durationsSeen.size(), 1u);
  // The clock stands still after the last tick, so the callback sees the full 12 s. The reset to 0
  // comes after the callback.
  EXPECT_DOUBLE_EQ(durationsSeen[0], 12.0);
  EXPECT_DOUBLE_EQ(recorder.duration(), 0.0);
  EXPECT_FALSE(recorder.isPaused());
}

TEST_F(ScreenRecorderTest, MicrophoneGainAndSwitch) {
  recorder.startRecording();
  ASSERT_TRUE(recorder.isRecording());
  capture::AudioBuffer buffer;
  buffer.samples = {0.8f, -0.4f};
  struct Case {
    float gain;
    bool enabled;
    std::optional<float> first;
  };
  // A gain just below one leaves the sample untouched: scaled by 0.9995 it would be 0.7996, not
  // 0.8. Gains above one are held at one, and NaN or a negative gain gives silence, which still
  // reaches the writer as a buffer. Switching the microphone off sends no buffer.
  const Case cases[] = {{0.9995f, true, 0.8f}, {0.5f, true, 0.4f},      {1.5f, true, 0.8f},
                        {NAN, true, 0.0f},     {-1.0f, true, 0.0f},     {0.5f, false, std::nullopt}};
  for (const Case& c : cases) {
    // Emptied for every row, so the size check counts that row's buffer alone.
    writers[0]->mic.clear();
    recorder.setMicGain(c.gain);
    recorder.setMicEnabled(c.enabled);
    recorder.handleMicrophoneSample(buffer);
    if (!c.first) {
      EXPECT_TRUE(writers[0]->mic.empty()) << c.gain;
      continue;
    }
    ASSERT_EQ(writers[0]->mic.size(), 1u) << c.gain;
    EXPECT_FLOAT_EQ(writers[0]->mic[0].samples[0], *c.first) << c.gain;
  }
  // The scaling function itself refuses a negative gain; the recorder's -1 row gives silence
  // instead.
  EXPECT_FALSE(scaledAudioSampleBuffer(buffer, -0.1f));
  recorder.stopRecording();
}

TEST_F(ScreenRecorderTest, AStaleSidecarIsRemovedWhenATakeStarts) {
  // The temporary stream closes at the end of this statement, so the old sidecar is complete on
  // disk before the take starts.
  std::ofstream(dir / "take.cursor.json") << R"({"samples":[{"t":0,"x":0,"y":0}],"clicks":[]})";
  testing::TestWindow win(300, 300, 301, 201, {{301, 0x202020}}, "Impar");
  selectWindow(win.id());
  testing::xdotool("mousemove 0 0");  // far off the window: this take writes no sidecar
  recorder.startRecording();
  ASSERT_TRUE(recorder.isRecording());
  // Removed at the start, since a take that writes no sidecar of its own would otherwise end up
  // beside the pointer track of an earlier one.
  EXPECT_FALSE(fs::exists(dir / "take.cursor.json"));
  EXPECT_EQ(writers[0]->width, 302);  // odd sizes grow by one
  EXPECT_EQ(writers[0]->height, 202);
  recorder.stopRecording();
  EXPECT_FALSE(fs::exists(dir / "take.cursor.json"));  // the pointer never came near the window
}

TEST_F(ScreenRecorderTest, AWindowThatGoesAwayStopsTheTakeWithItsError) {
  // Held by pointer so the window can be closed in the middle of the take.
  auto win = std::make_unique<testing::TestWindow>(10, 10, 300, 200, std::vector<testing::Stripe>{{300, 0x505050}},
                                                   "Se cierra");
  selectWindow(win->id());
  recorder.startRecording();
  ASSERT_TRUE(recorder.isRecording());
  // A first frame proves that the capture was running, so losing the window is met during the take
  // and not at its start.
  ASSERT_TRUE(waitUntil([&] { return writers[0]->frames() >= 1; }));
  win.reset();
  // Nothing here calls stopRecording(); the recorder has to end the take by itself.
  ASSERT_TRUE(waitUntil([&] { return !recorder.isRecording(); }));
  EXPECT_EQ(recorder.errorMessage(), QString("The captured window is gone"));
  // The picture up to that moment is good, so the take is finished and reported as usual, with the
  // error shown as well.
  EXPECT_EQ(finished.size(), 1u);
  EXPECT_EQ(writers[0]->finishes, 1);
}

TEST(ScreenRecorderFormatTest, DurationTextAndTimestamp) {
  // Ten characters of date, one separator and eight of time, as in the proposed file name.
  EXPECT_EQ(ScreenRecorder::timestamp().size(), 19);
  struct Case {
    double seconds;
    const char* text;
  };
  // Tenths are cut, not rounded: 75.36 gives 01:15.3, and 59.99 stays at 00:59.9 instead of
  // becoming 01:00.0. Minutes run on past the hour, so 3725 s is 62 minutes and 5 seconds.
  for (const Case& c : {Case{0, "00:00.0"}, Case{75.36, "01:15.3"}, Case{3725.0, "62:05.0"}, Case{59.99, "00:59.9"}})
    EXPECT_EQ(ScreenRecorder::formatDuration(c.seconds), c.text) << c.seconds;
}

}  // namespace
}  // namespace pelorin::recording
