// The real `pelorin` making a screen take by hand on a private X server, as
// a user makes one: the Studio opened from the floating window, "Pantalla",
// a window of the test's own chosen in the source menu, "Grabar", a file
// named in the save dialog, the take paused and resumed with its button,
// "Detener". The window flashes a clock (a white bar that grows by a pixel
// a millisecond and starts again each second) while the machine's
// application clicks once a second: in the movie, each click is heard at a
// point of the clock's second, and that point stays put across the pause
// while the sound stays on the picture.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>

#include <chrono>
#include <cstdio>

#include "SoundOnPicture.h"
#include "support/DesktopUser.h"
#include "support/ProgramOnDesktop.h"
#include "support/StudioByHand.h"

namespace pelorin::shell {
namespace {

namespace fs = std::filesystem;
using namespace pelorin::testing;

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The movie's picture size, as "WIDTHxHEIGHT".
std::string pictureSize(const fs::path& movie) {
  QProcess probe;
  probe.start("ffprobe", {"-v", "quiet", "-select_streams", "v:0", "-show_entries", "stream=width,height", "-of",
                          "csv=s=x:p=0", QString::fromStdString(movie.string())});
  probe.waitForFinished(30000);
  return QString::fromUtf8(probe.readAllStandardOutput()).trimmed().toStdString();
}

TEST(ProgramScreenTakeTest, AWindowsTakeKeepsItsSoundOnItsPictureAcrossAPause) {
  ProgramOnDesktop program;
  writeClickEverySecond(program.playing());
  // Clear of the windows the program opens in the screen's middle.
  SecondBar bar(100, 930);
  program.start();
  auto user = DesktopUser::here();
  StudioByHand studio(*user);
  ASSERT_TRUE(studio.open()) << "no Studio\n" << program.output();
  ASSERT_TRUE(studio.chooseScreenMode()) << "no screen panel\n" << program.output();
  ASSERT_TRUE(studio.chooseBlackAndWhiteWindow()) << "the clock's window is not in the source menu\n" << program.output();
  const fs::path movie = program.home() / "take.mp4";
  ASSERT_TRUE(studio.startTake(QString::fromStdString(movie.string()))) << program.output();
  ASSERT_TRUE(program.waitForLine("Screen recording started")) << program.output();
  const auto started = std::chrono::steady_clock::now();

  QTest::qWait(4000);
  ASSERT_TRUE(studio.togglePause()) << program.output();
  const double paused = secondsSince(started);
  QTest::qWait(1500);
  ASSERT_TRUE(studio.togglePause()) << program.output();
  const double resumed = secondsSince(started);
  QTest::qWait(4000);
  ASSERT_TRUE(studio.stop()) << program.output();
  const double length = secondsSince(started) - (resumed - paused);
  // A finished take opens in the editor.
  ASSERT_TRUE(program.waitForLine("Opened editor for")) << program.output();
  EXPECT_EQ(program.interrupt(), 0) << program.output();

  ASSERT_TRUE(fs::exists(movie)) << program.output();
  EXPECT_EQ(pictureSize(movie), "1000x120") << "the clock's window, at its size";
  const std::vector<ClickPhase> clicks = clickPhases(movie);
  for (const auto& c : clicks) std::printf("click at %.3f s: %.1f ms into the clock's second\n", c.fileSeconds, c.phaseMs);
  // File times leave the pause out; the clicks near it are left out too,
  // since the test's view of when the button took is a little late.
  int before = 0, after = 0;
  const double steady = phaseBetween(clicks, 0.5, paused - 0.5, &before);
  const double again = phaseBetween(clicks, paused + 0.5, length - 0.3, &after);
  ASSERT_GE(before, 2);
  ASSERT_GE(after, 2);
  std::printf("before the pause %.1f ms, after it %.1f ms\n", steady, again);
  EXPECT_LT(std::abs(phaseDifference(again, steady)), 5.0) << "the pause moved the sound against the picture";
}

}  // namespace
}  // namespace pelorin::shell

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
