// The playback bar's model on a real player driven by a manual clock: its
// own play state, the observer's ticks, play from the start at the end,
// exact scrubbing and the reset on a new composition.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <chrono>
#include <thread>

#include "PlaybackBarModel.h"
#include "queue/ManualMainQueue.h"
#include "../support/MovieFixture.h"

using namespace pelorin::editor;
using namespace pelorin::editor::test;
using namespace std::chrono_literals;
using pelorin::media::MediaTime;

namespace {

// The bar starts without a player, so each test picks when setPlayer and attach happen and can try
// either order. Members are destroyed in reverse order: the bar goes before the player it may
// point to, and the player before the queue it was built on.
struct PlaybackBarTest : ::testing::Test {
  QTemporaryDir dir;
  pelorin::ManualMainQueue queue;
  CompositionPlayer player{queue};
  PlaybackBarModel bar;

  std::filesystem::path file(const char* name) { return dir.filePath(name).toStdString(); }
  void SetUp() override {
    // 100 frames at 10 fps last ten seconds, the same span as the item's range from 0/10 to
    // 100/10.
    writeMovie(file("ten.mp4"), {.width = 32, .height = 24, .frames = 100, .fps = 10, .tone = false});
    player.replaceItem({{file("ten.mp4"), MediaTime{0, 10}, MediaTime{100, 10}}});
  }
};

}  // namespace

TEST_F(PlaybackBarTest, WithoutAPlayerNothingHappensButTheSliderMoves) {
  EXPECT_EQ(bar.currentText(), "00:00");
  // With no player to ask, the duration stands at one second, which gives the slider a range to
  // move in.
  EXPECT_EQ(bar.durationText(), "00:01");
  EXPECT_DOUBLE_EQ(bar.sliderMaximum(), 1);
  bar.attach();
  EXPECT_FALSE(bar.observing());
  bar.togglePlayback();
  EXPECT_FALSE(bar.isPlaying());
  bar.scrub(0.5);
  EXPECT_DOUBLE_EQ(bar.currentTime(), 0.5);
}

TEST_F(PlaybackBarTest, AttachLoadsTheDurationAndTicksFollowThePlayer) {
  bar.setPlayer(&player);
  bar.attach();
  EXPECT_TRUE(bar.observing());
  EXPECT_DOUBLE_EQ(bar.duration(), 10);
  EXPECT_EQ(bar.durationText(), "00:10");
  bar.togglePlayback();
  EXPECT_TRUE(bar.isPlaying());
  EXPECT_TRUE(player.isPlaying());
  queue.advance(1200ms);
  // The bar's time comes from ticks, so it may trail the 1.2 s on the clock by about a twentieth
  // of a second.
  EXPECT_NEAR(bar.currentTime(), 1.2, 0.051);
  EXPECT_EQ(bar.currentText(), "00:01");
  bar.togglePlayback();
  EXPECT_FALSE(bar.isPlaying());
  EXPECT_FALSE(player.isPlaying());
  bar.detach();
  EXPECT_FALSE(bar.observing());
  const double frozen = bar.currentTime();
  bar.togglePlayback();
  queue.advance(500ms);
  EXPECT_DOUBLE_EQ(bar.currentTime(), frozen);  // no observer, no ticks
}

TEST_F(PlaybackBarTest, NearTheEndPlayStartsFromTheBeginning) {
  bar.setPlayer(&player);
  bar.attach();
  // The cut-off for restarting lies between the two positions tried here: 9.95 s goes back to 0,
  // while 9.85 s plays on from where it is.
  bar.scrub(9.95);
  bar.togglePlayback();
  EXPECT_NEAR(player.currentTime(), 0, 1e-9);
  EXPECT_TRUE(player.isPlaying());
  // Pausing first makes the toggle after the next scrub a start, so the check for the end runs
  // again.
  bar.togglePlayback();
  bar.scrub(9.85);
  bar.togglePlayback();
  EXPECT_NEAR(player.currentTime(), 9.85, 1e-9);
}

TEST_F(PlaybackBarTest, TheTickNearTheEndTurnsTheButtonBack) {
  bar.setPlayer(&player);
  bar.attach();
  bar.scrub(9.8);
  bar.togglePlayback();
  ASSERT_TRUE(bar.isPlaying());
  queue.advance(100ms);  // 9.9: still playing
  EXPECT_TRUE(bar.isPlaying());
  queue.advance(100ms);  // 10.0 ≥ 10 − 0.05
  EXPECT_FALSE(bar.isPlaying());
}

TEST_F(PlaybackBarTest, ScrubbingSeeksExactlyAtTimescale600) {
  bar.setPlayer(&player);
  bar.scrub(3.5);
  // 3.5 s is exactly 2100 units of 1/600 s, so no rounding comes between the scrub and the player.
  EXPECT_DOUBLE_EQ(player.currentTime(), 2100 / 600.0);
}

TEST_F(PlaybackBarTest, ANewCompositionResetsAndConnectsALatePlayer) {
  bar.attach();  // shown before the player exists
  bar.setCompositionVersion(1);
  EXPECT_FALSE(bar.observing());  // still no player: nothing happens
  bar.setPlayer(&player);
  bar.scrub(4);
  bar.togglePlayback();
  // The new item, 30/10 = 3 s long, is in place before the version changes, because the reset
  // reads the duration from the player.
  player.replaceItem({{file("ten.mp4"), MediaTime{0, 10}, MediaTime{30, 10}}});
  bar.setCompositionVersion(2);
  EXPECT_FALSE(bar.isPlaying());
  EXPECT_DOUBLE_EQ(bar.currentTime(), 0);
  EXPECT_DOUBLE_EQ(player.currentTime(), 0);
  // No second attach was needed: the one made before the player existed takes effect with the new
  // version.
  EXPECT_TRUE(bar.observing());
  EXPECT_DOUBLE_EQ(bar.duration(), 3);
  // Showing the same version again changes nothing.
  bar.scrub(1);
  bar.setCompositionVersion(2);
  EXPECT_DOUBLE_EQ(bar.currentTime(), 1);
}

TEST_F(PlaybackBarTest, AZeroDurationGivesTheSliderAHundredthOfASecond) {
  // Equal start and end make an empty range. The slider's maximum then stays just above zero, so
  // its range doesn't collapse.
  player.replaceItem({{file("ten.mp4"), MediaTime{0, 10}, MediaTime{0, 10}}});
  bar.setPlayer(&player);
  bar.attach();
  EXPECT_DOUBLE_EQ(bar.duration(), 0);
  EXPECT_DOUBLE_EQ(bar.sliderMaximum(), 0.01);
}
