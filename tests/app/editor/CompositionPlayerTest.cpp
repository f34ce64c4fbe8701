// The preview player on a manual clock: exact seeks across clips, seeks that
// coalesce, the periodic observer, the end of playback and upright pictures.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <chrono>
#include <thread>

#include "CompositionPlayer.h"
#include "queue/ManualMainQueue.h"
#include "support/MovieFixture.h"

using namespace pelorin::editor;
using namespace pelorin::editor::test;
using namespace std::chrono_literals;
using pelorin::media::MediaTime;

namespace {
// Frame i shows its index in six bits: three in the left half, three in the
// right half, one colour channel a bit.
QColor bits(int value) { return QColor(value & 1 ? 255 : 0, value & 2 ? 255 : 0, value & 4 ? 255 : 0); }
// Works for 0 to 63. For 37, binary 100101, the left half takes the low bits 101 (red and blue)
// and the right half the high bits 100 (blue only).
void indexed(QImage& image, int i) {
  QPainter p(&image);
  p.fillRect(0, 0, image.width() / 2, image.height(), bits(i));
  p.fillRect(image.width() / 2, 0, image.width() / 2, image.height(), bits(i >> 3));
}
// Undoes indexed(): it samples the middle of each half, away from the edge between them, and
// splits each channel at 127 so that compression losses don't flip a bit. Magenta and blue read as
// 5 and 4, and 5 | 4 << 3 is 37.
int indexOf(const QImage& frame) {
  auto read = [&](int x) {
    const QColor c = frame.pixelColor(x, frame.height() / 2);
    return (c.red() > 127 ? 1 : 0) | (c.green() > 127 ? 2 : 0) | (c.blue() > 127 ? 4 : 0);
  };
  return read(frame.width() / 4) | read(frame.width() * 3 / 4) << 3;
}

// The player keeps to the order of the members: the queue it is given is built before it and
// destroyed after it.
struct CompositionPlayerTest : ::testing::Test {
  QTemporaryDir dir;
  pelorin::ManualMainQueue queue;
  CompositionPlayer player{queue};

  std::filesystem::path file(const char* name) { return dir.filePath(name).toStdString(); }
  void SetUp() override {
    writeMovie(file("a.mp4"), {.frames = 30, .tone = false, .paint = indexed});
    // The offset of 32 makes the number tell the clip as well: a.mp4 shows 0 to 29, b.mp4 32 to
    // 61, still within six bits.
    writeMovie(file("b.mp4"), {.frames = 30, .tone = false, .paint = [](QImage& i, int n) { indexed(i, 32 + n); }});
  }
  // Lets the decoder finish what was asked and delivers its pictures.
  void settle(int decodes) {
    // The count is the total since the player was made, not the number of new decodes. Decoding
    // takes real time, so the loop polls for at least 2.5 s and then gives up without failing; the
    // caller's expectations must catch that.
    for (int i = 0; i < 500 && player.decodesCompleted() < decodes; ++i) {
      queue.runPending();
      std::this_thread::sleep_for(5ms);
    }
    // Runs what was queued after the loop's last pass.
    queue.runPending();
  }
};
}  // namespace

TEST_F(CompositionPlayerTest, ExactSeeksShowTheFrameAtThatTimeAcrossClips) {
  player.replaceItem({{file("a.mp4"), MediaTime{15, 30}, MediaTime{30, 30}},
                      {file("b.mp4"), MediaTime{0, 30}, MediaTime{15, 30}}});
  settle(1);
  EXPECT_DOUBLE_EQ(player.duration(), 1.0);
  EXPECT_EQ(indexOf(player.currentFrame()), 15);  // the start of the first clip's range
  // Times count from the start of the whole composition. 0.2 s is 6 frames into the first range,
  // 15 + 6 = 21; 0.5 s, the boundary, already belongs to the second clip; 0.75 s is 7.5 frames
  // into that clip and shows its frame 7; 9 s lies past the end and shows the last frame in range,
  // 14.
  struct Case {
    double seconds;
    int frame;
  } cases[] = {{0.2, 21}, {0.49, 29}, {0.5, 32}, {0.75, 32 + 7}, {0.1, 18}, {9, 32 + 14}};
  int decodes = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    player.seek(c.seconds);
    settle(++decodes);
    EXPECT_EQ(indexOf(player.currentFrame()), c.frame);
  }
}

TEST_F(CompositionPlayerTest, SeeksDuringADragCoalesceAndTheNewestWins) {
  player.replaceItem({{file("a.mp4"), MediaTime{0, 30}, MediaTime{30, 30}}});
  settle(1);
  for (int i = 1; i <= 25; ++i) player.seek(i / 30.0);
  settle(2);
  // settle(2) returns after the first decode that follows the seeks; these 100 ms let later ones
  // arrive, so that the newest picture is in place.
  for (int i = 0; i < 20; ++i) {
    queue.runPending();
    std::this_thread::sleep_for(5ms);
  }
  // One decode for the new item plus one for each of 25 seeks would make 26.
  EXPECT_LT(player.decodesCompleted(), 26);
  EXPECT_EQ(indexOf(player.currentFrame()), 25);
  EXPECT_DOUBLE_EQ(player.currentTime(), 25 / 30.0);
}

TEST_F(CompositionPlayerTest, TheObserverTicksOnTheInjectedClockAndTheEndStopsPlayback) {
  player.replaceItem({{file("a.mp4"), MediaTime{0, 30}, MediaTime{30, 30}}});
  std::vector<double> ticks;
  const auto id = player.addPeriodicTimeObserver(50ms, [&](double t) { ticks.push_back(t); });
  int ended = 0;
  QObject::connect(&player, &CompositionPlayer::playbackEnded, [&] { ++ended; });
  player.play();
  queue.advance(200ms);
  ASSERT_EQ(ticks.size(), 4u);
  EXPECT_NEAR(ticks[0], 0.05, 1e-9);
  EXPECT_NEAR(ticks[3], 0.2, 1e-9);
  EXPECT_TRUE(player.isPlaying());
  // Playback would now stand at 1.1 s; it has to stop at the item's end, 1.0 s, and announce that
  // once.
  queue.advance(900ms);
  EXPECT_FALSE(player.isPlaying());
  EXPECT_EQ(ended, 1);
  EXPECT_DOUBLE_EQ(player.currentTime(), 1.0);
  player.removeTimeObserver(id);
  const size_t count = ticks.size();
  queue.advance(200ms);
  EXPECT_EQ(ticks.size(), count);
}

TEST_F(CompositionPlayerTest, RotatedClipsAreShownUprightAndNoItemDoesNothing) {
  writeMovie(file("r.mp4"), {.width = 160, .height = 96, .frames = 5, .tone = false, .rotation = 90});
  // With no item yet, play() must not leave the player running.
  player.play();
  player.seek(0.5);
  EXPECT_FALSE(player.isPlaying());
  player.replaceItem({{file("r.mp4"), MediaTime{0, 30}, MediaTime{5, 30}}});
  settle(1);
  EXPECT_EQ(player.currentFrame().size(), QSize(96, 160));
}
