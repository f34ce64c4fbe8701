// The real `pelorin` as a Wayland client on a headless sway, making a
// screen take by hand as a user makes one: the Studio opened from the
// floating window, "Pantalla", "Grabar" (the desktop shares its screen),
// a file named in the save dialog, the take paused and resumed with its
// button, "Detener". The desktop's
// ScreenCast portal is the test's own (the desktop's own back end for
// wlroots starts no stream on a machine without a GPU), and the screen it
// shares is a PipeWire video stream the test produces: a new colour each
// second, a clock across its middle (a white bar that grows by a pixel a
// millisecond and starts again each second), and the pointer, as cursor
// metadata, at a new place each half second. The machine's application
// clicks once a second. The movie holds the stream at its size, each colour
// at the time it was shown, the pointer's places in its cursor track, and
// each click at one point of the clock's second, before the pause and after.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

#include <chrono>

#include "CursorTrack.h"
#include "FakeScreenCastPortal.h"
#include "MoviePictures.h"
#include "SoundOnPicture.h"
#include "support/SoundAcrossAPause.h"
#include "support/DesktopUser.h"
#include "support/ProgramOnDesktop.h"
#include "support/StudioByHand.h"

namespace pelorin::shell {
namespace {

namespace fs = std::filesystem;
using namespace pelorin::testing;

const std::vector<std::uint32_t> kColours{0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF};


TEST(ProgramScreenTakeOnWaylandTest, ATakeHoldsTheColoursPointerAndClicksAtTheirTimesAcrossAPause) {
  FakeScreenCastPortal portal;
  portal.sourceOptions = {.width = 1280, .height = 720, .clockBar = true};
  ASSERT_TRUE(portal.registerOnBus());
  ProgramOnDesktop program;
  // It plays from the program's start: long enough for a loaded machine's
  // slow way to the take.
  writeClickEverySecond(program.playing(), 180);
  program.start();
  auto user = DesktopUser::here();
  StudioByHand studio(*user);
  ASSERT_TRUE(studio.open()) << "no Studio\n" << program.output();
  ASSERT_TRUE(studio.chooseScreenMode()) << "no screen panel\n" << program.output();
  const fs::path movie = program.home() / "take.mp4";
  ASSERT_TRUE(studio.startTake(QString::fromStdString(movie.string()))) << program.output();
  ASSERT_TRUE(program.waitForLine("Screen recording started")) << program.output();
  ASSERT_TRUE(portal.source) << "the desktop shares no screen";
  EXPECT_EQ(portal.lastCursorMode, 4u) << "the pointer asked for as metadata";
  EXPECT_TRUE(program.said("Screen recording through the desktop's ScreenCast portal and PipeWire"));

  // A new colour each second, the pointer at a new place each half second.
  int step = 0;
  portal.source->setColour(kColours[0]);
  portal.source->setPointer(std::pair{320, 180});
  QTimer colours, pointer;
  QObject::connect(&colours, &QTimer::timeout, [&] {
    if (step >= 5) return;
    portal.source->setColour(kColours[++step]);
  });
  int moves = 0;
  QObject::connect(&pointer, &QTimer::timeout, [&] {
    ++moves;
    portal.source->setPointer(std::pair{(moves % 2) ? 960 : 320, (moves % 2) ? 540 : 180});
  });
  const auto started = std::chrono::steady_clock::now();
  const auto seconds = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(); };
  colours.start(1000);
  pointer.start(500);
  // Paused after the last change, for a second and a half, once a loaded
  // machine's late start has caught up.
  QTest::qWait(7000);
  ASSERT_TRUE(studio.togglePause()) << program.output();
  const double paused = seconds();
  QTest::qWait(1500);
  ASSERT_TRUE(studio.togglePause()) << program.output();
  const double resumed = seconds();
  QTest::qWait(5000);
  ASSERT_TRUE(studio.stop()) << program.output();
  const double length = seconds() - (resumed - paused);
  colours.stop();
  pointer.stop();
  // When the source sent each new colour's first picture (a loaded machine
  // may hold its drawing up after the test asked for the change).
  std::vector<std::int64_t> changedAt;
  for (std::size_t i = 1; i < 5; ++i) {
    const std::optional<std::int64_t> at = portal.source->changedTo(kColours[i]);
    ASSERT_TRUE(at) << "colour " << i << " was never shown";
    changedAt.push_back(*at);
  }
  // A finished take opens in the editor.
  ASSERT_TRUE(program.waitForLine("Opened editor for")) << program.output();
  EXPECT_EQ(program.interrupt(), 0) << program.output();

  ASSERT_TRUE(fs::exists(movie)) << program.output();
  EXPECT_EQ(pictureSize(movie), "1280x720") << "the shared screen, at its size";

  // Each colour (read above the clock) in order, at the time it was shown;
  // before its first colour the stream is black.
  std::vector<ColourRun> runs = colourRuns(frameColours(movie, 636, 100));
  if (!runs.empty() && nearColour(runs.front().colour, 0x000000)) runs.erase(runs.begin());
  ASSERT_GE(runs.size(), 5u);
  for (std::size_t i = 0; i < 5; ++i)
    EXPECT_TRUE(nearColour(runs[i].colour, kColours[i])) << i << ": " << std::hex << runs[i].colour;
  const ChangeOffsets offsets = changeOffsets({runs.begin(), runs.begin() + 5}, changedAt);
  EXPECT_LE(offsets.lowest, offsets.highest) << "no one offset puts every change at its time";

  // The cursor track: the pointer's places, in the picture's proportions.
  const auto track = recording::CursorTrack::read(recording::cursorSidecarPath(movie));
  ASSERT_TRUE(track) << "no cursor sidecar";
  int left = 0, right = 0;
  for (const recording::CursorSample& sample : track->samples) {
    left += std::abs(sample.x - 0.25) < 1e-9 && std::abs(sample.y - 0.25) < 1e-9;
    right += std::abs(sample.x - 0.75) < 1e-9 && std::abs(sample.y - 0.75) < 1e-9;
  }
  EXPECT_GT(left, 60) << "the pointer at (320, 180)";
  EXPECT_GT(right, 60) << "the pointer at (960, 540)";

  // The clicks at one point of the clock's second before the pause and
  // after it: the sound in step with the picture from the take's start to
  // its end.
  EXPECT_TRUE(soundStaysOnPictureAcrossThePause(movie, paused, length, 2));
}

}  // namespace
}  // namespace pelorin::shell

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
