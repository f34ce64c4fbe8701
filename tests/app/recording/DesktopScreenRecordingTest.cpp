// Screen recording on a Wayland desktop through its ScreenCast portal.
// Most cases run with a ScreenCast portal of the test's own on a private
// session bus, whose chosen source is a video stream the test produces on a
// private PipeWire server (see tests/support/with-wayland-desktop): the
// desktop's own portal back end for wlroots (0.7) starts no stream on a
// machine without a GPU, as these are. One case runs against that real
// portal on a headless sway and checks what it does offer.
// - the source list offers what the portal allows; picking the screen asks
//   the desktop's chooser once, then the preview shows live pictures; a take
//   holds the source's colours (a new one each second) at the times they
//   came, at its size, and the cursor track follows the pointer the stream
//   reports;
// - the take's sound is in step with its pictures;
// - a remembered choice skips the chooser; a refusal in the chooser is the
//   refused permission;
// - the desktop ending its stream mid-take, and the PipeWire server going
//   away, each end the take with their text and keep what was recorded;
// - without a portal, or with one that cannot share the screen, the
//   permission is refused.
#include <gtest/gtest.h>
#include <signal.h>

#include <QGuiApplication>
#include <QTimer>
#include <cstdio>
#include <fstream>

#include "AssetReader.h"
#include "CursorTrack.h"
#include "FakeDesktopPortal.h"
#include "FakeScreenCastPortal.h"
#include "MoviePictures.h"
#include "RecorderTestSupport.h"
#include "ScreenRecorder.h"
#include "log/Logger.h"

namespace pelorin::recording {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::waitUntil;

const fs::path kDesktop = qEnvironmentVariable("PELORIN_DESKTOP").toStdString();
const std::vector<std::uint32_t> kColours{0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF};

int chooserCalls() {
  std::ifstream calls(kDesktop / "chooser-calls");
  int n = 0;
  for (std::string line; std::getline(calls, line);) ++n;
  return n;
}
void answerChooser(const std::string& answer) { std::ofstream(kDesktop / "chooser-answer") << answer; }

// The centre's colour of every frame of a movie, with its time.
std::vector<std::pair<double, std::uint32_t>> centreColours(const fs::path& movie) {
  return testing::frameColours(movie, 636, 356);
}
bool near(std::uint32_t a, std::uint32_t b) { return testing::nearColour(a, b); }
std::uint32_t rgb(const QColor& c) { return std::uint32_t(c.rgb() & 0xFFFFFF); }

class DesktopScreenRecordingTest : public ::testing::Test {
 protected:
  DesktopScreenRecordingTest() {
    log::setSink(logs);
    portal.sourceTypes = 3;  // monitors and windows
    portal.sourceOptions = {.width = 1280, .height = 720};
    recorder = makeRecorder(folder / "tokens.json");
    capture::setSystemAudioSource(tone);
  }
  ~DesktopScreenRecordingTest() override {
    capture::setSystemAudioSource(nullptr);
    log::setSink(nullptr);
  }
  std::unique_ptr<ScreenRecorder> makeRecorder(const fs::path& tokens) {
    auto r = std::make_unique<ScreenRecorder>();
    r->setCapturePath(capture::CapturePath::Portal);
    r->setDesktopSource(std::make_unique<DesktopScreenSource>(tokens));
    r->setHostClock(capture::hostTimeNanosNow);
    r->runSavePanel = [this](const QString&) { return std::optional<QUrl>(QUrl::fromLocalFile(movie())); };
    r->onRecordingFinished = [this](const QUrl& url) { finished.push_back(url); };
    return r;
  }
  QString movie() const { return QString::fromStdString((folder / "take.mp4").string()); }
  // The take's pictures in its file and those a busy encoder dropped at its
  // queue (which the recorder logs): what the capture delivered.
  std::size_t picturesDelivered() const {
    long dropped = 0;
    for (const std::string& m : logs->messages())
      std::sscanf(m.c_str(), "Video frames dropped while the encoder was behind: %ld", &dropped);
    return centreColours(folder / "take.mp4").size() + std::size_t(dropped);
  }

  // The screen picked from the list, as the panel does, then its preview.
  void pickTheScreen(ScreenRecorder& r) {
    r.refreshSources();
    ASSERT_TRUE(waitUntil([&] { return r.hasPermission() && !r.availableDisplays().empty(); }, 10s));
    r.setSelectedSource(ScreenRecordingSource::display(r.availableDisplays().front()));
    r.capturePreview();
  }
  testing::FakeScreenCastPortal portal;
  bool portalOnBus = portal.registerOnBus();
  fs::path folder = test::freshFolder("desktop-recording");
  std::shared_ptr<log::CaptureSink> logs = std::make_shared<log::CaptureSink>();
  std::shared_ptr<test::ToneSource> tone = std::make_shared<test::ToneSource>(0.2f, 440);
  std::unique_ptr<ScreenRecorder> recorder;
  std::vector<QUrl> finished;
};

TEST_F(DesktopScreenRecordingTest, ThePortalsChoiceIsPreviewedLiveAndRecordedWithItsColoursAndPointerAtTheirTimes) {
  ASSERT_TRUE(portalOnBus);
  pickTheScreen(*recorder);
  ASSERT_EQ(recorder->availableDisplays().size(), 1u) << "the screen, as the portal offers it";
  ASSERT_EQ(recorder->availableWindows().size(), 1u) << "a window, as the portal offers it";
  EXPECT_EQ(recorder->availableWindows().front().title, "Ventana");
  ASSERT_TRUE(waitUntil([&] { return portal.source != nullptr; }, 10s)) << "the chooser was never asked";
  EXPECT_EQ(portal.chooserShown, 1);
  EXPECT_EQ(portal.lastCursorMode, 4u) << "the pointer asked for as metadata";
  portal.source->setColour(kColours[0]);
  ASSERT_TRUE(waitUntil([&] { return near(rgb(recorder->previewImage().pixelColor(160, 100)), kColours[0]); }, 10s))
      << "no preview";
  // Live: the preview follows the source.
  portal.source->setColour(kColours[1]);
  EXPECT_TRUE(waitUntil([&] { return near(rgb(recorder->previewImage().pixelColor(160, 100)), kColours[1]); }, 5s));
  portal.source->setColour(kColours[0]);

  // A take of five seconds and a bit: a new colour each second, the pointer
  // at a new place each half second.
  int step = 0;
  QTimer colours, pointer;
  colours.setInterval(1000);
  QObject::connect(&colours, &QTimer::timeout, [&] {
    if (step >= 5) return;
    portal.source->setColour(kColours[++step]);
  });
  int moves = 0;
  pointer.setInterval(500);
  QObject::connect(&pointer, &QTimer::timeout, [&] {
    ++moves;
    portal.source->setPointer(std::pair{(moves % 2) ? 320 : 960, (moves % 2) ? 180 : 540});
  });
  portal.source->setPointer(std::pair{320, 180});
  recorder->startRecording();
  ASSERT_TRUE(recorder->isRecording()) << recorder->errorMessageText().toStdString();
  colours.start();
  pointer.start();
  ASSERT_TRUE(waitUntil([&] { return recorder->duration() >= 5.3 || !recorder->isRecording(); }, 30s));
  recorder->stopRecording();
  colours.stop();
  pointer.stop();
  // When the source sent each new colour's first picture (a loaded machine
  // may hold its drawing up after the test asked for the change).
  std::vector<std::int64_t> switchedAt;
  for (std::size_t i = 1; i < 5; ++i) {
    const std::optional<std::int64_t> at = portal.source->changedTo(kColours[i]);
    ASSERT_TRUE(at) << "colour " << i << " was never shown";
    switchedAt.push_back(*at);
  }
  ASSERT_EQ(finished.size(), 1u) << recorder->errorMessageText().toStdString();
  EXPECT_EQ(portal.chooserShown, 1) << "the take used the chosen source without asking again";
  EXPECT_FALSE(recorder->desktopSource().current(capture::ScreenCastPortal::Monitor))
      << "the desktop goes on sharing after the take";
  EXPECT_TRUE(logs->contains("Screen recording through the desktop's ScreenCast portal and PipeWire"));

  // The source's size, and each colour for a second, in order.
  EXPECT_EQ(testing::pictureSize(folder / "take.mp4"), "1280x720");
  const auto frames = centreColours(folder / "take.mp4");
  EXPECT_GT(picturesDelivered(), 250u) << "about 60 frames a second";
  ASSERT_GT(frames.size(), 30u);
  const std::vector<testing::ColourRun> runs = testing::colourRuns(frames);
  ASSERT_GE(runs.size(), 5u);
  // Each change at its time, however late the test's timer ran and however
  // many frames a busy encoder dropped.
  for (std::size_t i = 0; i < 5; ++i)
    EXPECT_TRUE(near(runs[i].colour, kColours[i])) << i << ": " << std::hex << runs[i].colour;
  const testing::ChangeOffsets offsets = testing::changeOffsets({runs.begin(), runs.begin() + 5}, switchedAt);
  EXPECT_LE(offsets.lowest, offsets.highest) << "no one offset puts every change at its time";

  // The cursor track: the pointer's places, in the picture's proportions.
  const auto track = CursorTrack::read(cursorSidecarPath(folder / "take.mp4"));
  ASSERT_TRUE(track) << "no cursor sidecar";
  ASSERT_GT(track->samples.size(), 100u) << "about 62 samples a second";
  int left = 0, right = 0;
  for (const CursorSample& sample : track->samples) {
    if (std::abs(sample.x - 0.25) < 1e-9 && std::abs(sample.y - 0.25) < 1e-9) ++left;
    if (std::abs(sample.x - 0.75) < 1e-9 && std::abs(sample.y - 0.75) < 1e-9) ++right;
  }
  EXPECT_GT(left, 60) << "the pointer at (320, 180)";
  EXPECT_GT(right, 60) << "the pointer at (960, 540)";
  EXPECT_TRUE(track->clicks.empty()) << "a desktop tells no one of clicks";
}

TEST_F(DesktopScreenRecordingTest, TheTakesSoundIsInStepWithItsPictures) {
  ASSERT_TRUE(portalOnBus);
  pickTheScreen(*recorder);
  ASSERT_TRUE(waitUntil([&] { return portal.source != nullptr; }, 10s));
  portal.source->setColour(0x000000);
  recorder->startRecording();
  ASSERT_TRUE(recorder->isRecording()) << recorder->errorMessageText().toStdString();
  ASSERT_TRUE(waitUntil([&] { return recorder->duration() >= 1.0; }, 10s));
  // The flash and the click at one moment.
  portal.source->setColour(0xFFFFFF);
  tone->clickAt = capture::hostTimeNanosNow();
  ASSERT_TRUE(waitUntil([&] { return recorder->duration() >= 1.8; }, 10s));
  recorder->stopRecording();
  ASSERT_EQ(finished.size(), 1u) << recorder->errorMessageText().toStdString();

  media::AssetReader reader(folder / "take.mp4");
  const auto videoTracks = reader.tracks(media::MediaType::video);
  const auto audioTracks = reader.tracks(media::MediaType::audio);
  ASSERT_EQ(videoTracks.size(), 1u);
  ASSERT_EQ(audioTracks.size(), 1u);
  auto video = reader.addVideoOutput(videoTracks[0].trackID);
  auto audio = reader.addAudioOutput(audioTracks[0].trackID);
  reader.startReading();
  std::optional<double> flash;
  double lastDark = 0;
  while (auto sample = video->copyNextSampleBuffer()) {
    const std::uint8_t* p = sample->pixelBuffer->row(360) + 640 * 4;
    const bool white = p[0] > 200 && p[1] > 200 && p[2] > 200;
    if (!flash && white) flash = sample->presentationTime.seconds();
    if (!flash && !white) lastDark = sample->presentationTime.seconds();
  }
  std::optional<double> click;
  std::int64_t index = 0;
  while (auto sample = audio->copyNextSampleBuffer()) {
    const std::int16_t* data = sample->audio->int16Channel(0);
    for (std::uint32_t i = 0; i < sample->audio->frameLength() && !click; ++i, ++index)
      if (std::abs(data[i * 2] / 32768.0) > 0.6) click = double(index) / 48000;
  }
  ASSERT_TRUE(flash);
  ASSERT_TRUE(click);
  std::printf("last dark frame at %.4f s, flash at %.4f s, click at %.4f s\n", lastDark, *flash, *click);
  // The click falls between the last frame before the flash and the first
  // showing it; the source draws every 10 ms, so the flash may come one
  // drawing and one frame interval after the click.
  EXPECT_GE(*flash, *click - 0.003);
  EXPECT_LE(lastDark, *click + 0.030);
}

TEST_F(DesktopScreenRecordingTest, ARememberedChoiceSkipsTheChooserAndARefusalIsTheRefusedPermission) {
  ASSERT_TRUE(portalOnBus);
  pickTheScreen(*recorder);
  ASSERT_TRUE(waitUntil([&] { return !recorder->previewImage().isNull(); }, 10s));
  EXPECT_EQ(portal.chooserShown, 1);

  // Another start of the program: the same token file, no pick by the user.
  recorder.reset();
  auto again = makeRecorder(folder / "tokens.json");
  again->refreshSources();
  ASSERT_TRUE(waitUntil([&] { return again->selectedSource().has_value(); }, 10s));
  again->capturePreview();
  EXPECT_TRUE(waitUntil([&] { return !again->previewImage().isNull(); }, 10s)) << "the remembered screen";
  EXPECT_EQ(portal.lastRestoreToken, "8c0a4a5e-remembered-screen");
  EXPECT_EQ(portal.chooserShown, 1) << "no chooser for a remembered choice";
  again.reset();
  EXPECT_EQ(fs::status(folder / "tokens.json").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write)
      << "the remembered choice is the user's alone";

  // A first start whose user cancels the chooser.
  portal.chooserAnswer = 1;
  auto declined = makeRecorder(folder / "other-tokens.json");
  declined->refreshSources();
  ASSERT_TRUE(waitUntil([&] { return declined->hasPermission() && declined->selectedSource(); }, 10s));
  declined->capturePreview();
  EXPECT_FALSE(declined->desktopSource().choosing()) << "no chooser before the user picks a source";
  declined->setSelectedSource(*declined->selectedSource());
  declined->capturePreview();
  EXPECT_TRUE(waitUntil([&] { return !declined->hasPermission(); }, 10s)) << "the permission card";
  EXPECT_EQ(portal.chooserShown, 2);
  EXPECT_TRUE(logs->contains("No screen recording permission: Screen capture was not allowed in the desktop's dialog"));
  // "Grabar" asks again; cancelled again: no take and no file.
  declined->startRecording();
  EXPECT_EQ(portal.chooserShown, 3);
  EXPECT_FALSE(declined->isRecording());
  EXPECT_FALSE(declined->hasPermission());
  EXPECT_FALSE(fs::exists(folder / "take.mp4"));
  EXPECT_TRUE(finished.empty());
}

TEST_F(DesktopScreenRecordingTest, ALivePreviewNobodyAsksForStopsTheSharingAndComesBackWithoutTheChooser) {
  ASSERT_TRUE(portalOnBus);
  recorder->setPreviewIdleLimit(300ms);
  pickTheScreen(*recorder);
  ASSERT_TRUE(waitUntil([&] { return !recorder->previewImage().isNull(); }, 10s));
  ASSERT_TRUE(recorder->desktopSource().current(capture::ScreenCastPortal::Monitor));
  EXPECT_TRUE(waitUntil([&] { return !recorder->desktopSource().current(capture::ScreenCastPortal::Monitor); }, 5s))
      << "the desktop goes on sharing for an unseen preview";
  // The panel shown again: the remembered screen, no chooser.
  recorder->capturePreview();
  EXPECT_TRUE(waitUntil([&] { return recorder->desktopSource().current(capture::ScreenCastPortal::Monitor).has_value(); }, 10s));
  EXPECT_EQ(portal.chooserShown, 1);
}

// The desktop's stream ends mid-take, or the PipeWire server goes away: the
// take ends by itself with what was recorded, and says why.
void recordThenLose(DesktopScreenRecordingTest& t, ScreenRecorder& r, testing::FakeScreenCastPortal& portal,
                    const std::function<void()>& lose) {
  r.refreshSources();
  ASSERT_TRUE(waitUntil([&] { return r.selectedSource().has_value(); }, 10s));
  r.setSelectedSource(*r.selectedSource());
  r.startRecording();
  ASSERT_TRUE(r.isRecording()) << r.errorMessageText().toStdString();
  portal.source->setColour(0x3366CC);
  ASSERT_TRUE(waitUntil([&] { return r.duration() >= 1.5; }, 10s));
  lose();
  ASSERT_TRUE(waitUntil([&] { return !r.isRecording(); }, 10s)) << "the take went on";
  (void)t;
}

TEST_F(DesktopScreenRecordingTest, TheDesktopEndingItsStreamEndsTheTake) {
  ASSERT_TRUE(portalOnBus);
  recordThenLose(*this, *recorder, portal, [&] { portal.endSharing(); });
  EXPECT_EQ(recorder->errorMessageText().toStdString(), "The desktop stopped sharing the screen");
  ASSERT_EQ(finished.size(), 1u) << "what was recorded is kept";
  // Over a second at 60 frames a second, kept but for those a loaded
  // machine's encoder dropped at its queue.
  EXPECT_GT(picturesDelivered(), 60u) << "the pictures of the take are kept";
}

// Runs as a test of its own: its server does not come back.
TEST_F(DesktopScreenRecordingTest, ThePipeWireServerGoingAwayEndsTheTake) {
  ASSERT_TRUE(portalOnBus);
  const QByteArray pid = qgetenv("PELORIN_DESKTOP_PIPEWIRE_PID");
  ASSERT_FALSE(pid.isEmpty());
  recordThenLose(*this, *recorder, portal, [&] { ASSERT_EQ(::kill(pid.toInt(), SIGKILL), 0); });
  EXPECT_EQ(recorder->errorMessageText().toStdString(), "The connection to the PipeWire server was lost");
  ASSERT_EQ(finished.size(), 1u) << "what was recorded is kept";
  // Over a second at 60 frames a second, kept but for those a loaded
  // machine's encoder dropped at its queue.
  EXPECT_GT(picturesDelivered(), 60u) << "the pictures of the take are kept";
}

TEST(DesktopWithoutScreenCastTest, WithoutAPortalThatSharesTheScreenThePermissionIsRefused) {
  auto logs = std::make_shared<log::CaptureSink>();
  log::setSink(logs);
  ScreenRecorder recorder;
  recorder.setCapturePath(capture::CapturePath::Portal);
  recorder.setDesktopSource(std::make_unique<DesktopScreenSource>(test::freshFolder("no-portal") / "tokens.json"));
  recorder.refreshSources();
  EXPECT_TRUE(waitUntil(
      [&] { return logs->contains("No screen recording permission: The desktop has no portal for screen capture"); },
      10s));
  EXPECT_FALSE(recorder.hasPermission());
  EXPECT_TRUE(recorder.availableDisplays().empty());

  testing::FakeDesktopPortal settingsOnly;
  ASSERT_TRUE(settingsOnly.registerOnBus());
  recorder.refreshSources();
  EXPECT_TRUE(waitUntil(
      [&] {
        return logs->contains("No screen recording permission: The desktop's portal offers no screen capture");
      },
      10s));
  EXPECT_FALSE(recorder.hasPermission());
  log::setSink(nullptr);
}

// The desktop's own portal on a headless sway: it offers the screen alone,
// asks its chooser when the user picks it, and a refusal there is the
// refused permission. Its back end starts a stream only where the
// compositor has a GPU; without one its failure is what the user is told.
TEST(RealDesktopPortalTest, ItOffersTheScreenAsksItsChooserAndItsFailuresAreTold) {
  auto logs = std::make_shared<log::CaptureSink>();
  log::setSink(logs);
  const fs::path folder = test::freshFolder("real-portal");
  ScreenRecorder recorder;
  recorder.setCapturePath(capture::CapturePath::Portal);
  recorder.setDesktopSource(std::make_unique<DesktopScreenSource>(folder / "tokens.json"));
  recorder.runSavePanel = [&](const QString&) {
    return std::optional<QUrl>(QUrl::fromLocalFile(QString::fromStdString((folder / "take.mp4").string())));
  };
  recorder.refreshSources();
  ASSERT_TRUE(waitUntil([&] { return recorder.hasPermission() && recorder.selectedSource(); }, 10s));
  EXPECT_EQ(recorder.availableDisplays().size(), 1u);
  EXPECT_TRUE(recorder.availableWindows().empty()) << "this back end shares no single windows";

  const int calls = chooserCalls();
  recorder.setSelectedSource(*recorder.selectedSource());
  recorder.capturePreview();
  const bool answered = waitUntil(
      [&] { return !recorder.previewImage().isNull() || logs->contains("Preview capture failed: The desktop's portal could not start screen capture"); },
      15s);
  ASSERT_TRUE(answered) << "neither a preview nor a failure";
  EXPECT_EQ(chooserCalls(), calls + 1) << "the desktop's chooser was asked";
  std::ifstream backEnd(kDesktop / "portal-wlr.log");
  const std::string backEndLog((std::istreambuf_iterator<char>(backEnd)), std::istreambuf_iterator<char>());
  if (backEndLog.find("unable to receive a valid format from wlr_screencopy") != std::string::npos) {
    // No GPU: "Grabar" tells the user the portal's failure and records nothing.
    recorder.startRecording();
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_EQ(recorder.errorMessageText().toStdString(), "The desktop's portal could not start screen capture");
    EXPECT_FALSE(fs::exists(folder / "take.mp4"));
  } else {
    EXPECT_FALSE(recorder.previewImage().isNull());
  }

  answerChooser("");
  ScreenRecorder declined;
  declined.setCapturePath(capture::CapturePath::Portal);
  declined.setDesktopSource(std::make_unique<DesktopScreenSource>(folder / "other-tokens.json"));
  declined.refreshSources();
  ASSERT_TRUE(waitUntil([&] { return declined.hasPermission() && declined.selectedSource(); }, 10s));
  declined.setSelectedSource(*declined.selectedSource());
  declined.capturePreview();
  EXPECT_TRUE(waitUntil([&] { return !declined.hasPermission(); }, 15s)) << "a refusal in the chooser";
  EXPECT_TRUE(logs->contains("No screen recording permission: Screen capture was not allowed in the desktop's dialog"));
  answerChooser("HEADLESS-1\n");
  log::setSink(nullptr);
}

}  // namespace
}  // namespace pelorin::recording

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
