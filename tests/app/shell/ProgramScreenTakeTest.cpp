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

#include <chrono>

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

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}


TEST(ProgramScreenTakeTest, AWindowsTakeKeepsItsSoundOnItsPictureAcrossAPause) {
  ProgramOnDesktop program;
  // It plays from the program's start: long enough for a loaded machine's
  // slow way to the take.
  writeClickEverySecond(program.playing(), 180);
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

  // Long enough for a loaded machine's late start to have caught up.
  QTest::qWait(7000);
  ASSERT_TRUE(studio.togglePause()) << program.output();
  const double paused = secondsSince(started);
  QTest::qWait(1500);
  ASSERT_TRUE(studio.togglePause()) << program.output();
  const double resumed = secondsSince(started);
  QTest::qWait(5000);
  ASSERT_TRUE(studio.stop()) << program.output();
  const double length = secondsSince(started) - (resumed - paused);
  // A finished take opens in the editor.
  ASSERT_TRUE(program.waitForLine("Opened editor for")) << program.output();
  EXPECT_EQ(program.interrupt(), 0) << program.output();

  ASSERT_TRUE(fs::exists(movie)) << program.output();
  EXPECT_EQ(pictureSize(movie), "1000x120") << "the clock's window, at its size";
  EXPECT_TRUE(soundStaysOnPictureAcrossThePause(movie, paused, length, 2));
}

}  // namespace
}  // namespace pelorin::shell

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
