// The cursor tracker: normalisation and acceptance, the recording clock
// across pauses, sampling the real pointer every 16 ms, clicks from XTEST,
// and the sidecar it leaves.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "CursorTracker.h"
#include "TestWindow.h"

namespace pelorin::recording {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using capture::Point;
using capture::Rect;

// A tracker on a hand-set clock and pointer; its timer is real but samples
// are also taken by hand.
struct Manual {
  std::atomic<double> now{100.0};
  std::optional<Point> pointer;
  std::mutex mutex;
  CursorTracker tracker{[this] { return now.load(); },
                        [this] {
                          std::lock_guard g(mutex);
                          return pointer;
                        }};
  void pointAt(std::optional<Point> p) {
    std::lock_guard g(mutex);
    pointer = p;
  }
};

fs::path tempDir(const char* name) {
  const fs::path dir = fs::temp_directory_path() / (std::string(name) + "-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

TEST(CursorTrackerTest, NormalisesToTheAreaAndAcceptsTenPercentOutside) {
  struct Case {
    Point at;
    std::optional<std::pair<double, double>> expected;
  };
  // Area 200 wide and 100 high at (100, 50).
  const Case cases[] = {
      {{100, 50}, std::pair{0.0, 0.0}},      {{300, 150}, std::pair{1.0, 1.0}},
      {{150, 75}, std::pair{0.25, 0.25}},    {{310, 100}, std::pair{1.0, 0.5}},   // 5 % right: clamped
      {{320, 100}, std::pair{1.0, 0.5}},     // exactly 10 % is still in
      {{330, 100}, std::nullopt},            // 15 % right
      {{200, 39}, std::nullopt},             // 11 % above
      {{80, 40}, std::pair{0.0, 0.0}},       // 10 % left and above
  };
  for (const Case& c : cases) {
    Manual m;
    m.pointAt(c.at);
    m.tracker.start(Rect{100, 50, 200, 100});
    m.tracker.stop(tempDir("tracker-norm") / "x.mp4");  // stop the timer; keep the data
    CursorTracker& t = m.tracker;
    const std::size_t before = t.track().samples.size();
    t.recordSample();
    const auto track = t.track();
    if (!c.expected) {
      EXPECT_EQ(track.samples.size(), before) << c.at.x << "," << c.at.y;
      continue;
    }
    ASSERT_EQ(track.samples.size(), before + 1) << c.at.x << "," << c.at.y;
    EXPECT_DOUBLE_EQ(track.samples.back().x, c.expected->first) << c.at.x;
    EXPECT_DOUBLE_EQ(track.samples.back().y, c.expected->second) << c.at.y;
  }
}

TEST(CursorTrackerTest, TheClockStandsStillWhilePausedAndPausedClicksAreDropped) {
  Manual m;
  m.pointAt(Point{0, 0});
  const fs::path dir = tempDir("tracker-clock");
  m.tracker.start(Rect{0, 0, 100, 100});
  m.tracker.stop(dir / "a.mp4");  // no timer from here on; drive by hand
  const auto base = m.tracker.track();
  m.now = 101.0;
  m.tracker.recordSample();
  m.tracker.recordClick();
  m.tracker.pause();
  m.now = 103.0;
  m.tracker.pause();  // a second pause keeps the first one's start
  m.now = 104.0;
  m.tracker.recordSample();
  m.tracker.recordClick();
  m.tracker.resume();  // 3 s paused
  m.tracker.resume();  // not paused: nothing
  m.now = 105.0;
  m.tracker.recordSample();
  m.tracker.recordClick();
  const auto track = m.tracker.track();
  ASSERT_EQ(track.samples.size(), base.samples.size() + 2);
  EXPECT_DOUBLE_EQ(track.samples[base.samples.size()].t, 1.0);
  EXPECT_DOUBLE_EQ(track.samples.back().t, 2.0);
  EXPECT_EQ(track.clicks, (std::vector<double>{1.0, 2.0}));
}

TEST(CursorTrackerTest, NoSamplesNoSidecarEvenWithClicks) {
  Manual m;
  m.pointAt(std::nullopt);  // far outside throughout
  const fs::path dir = tempDir("tracker-empty");
  m.tracker.start(Rect{0, 0, 100, 100});
  m.tracker.recordClick();
  std::this_thread::sleep_for(50ms);
  m.tracker.stop(dir / "take.mp4");
  EXPECT_FALSE(fs::exists(dir / "take.cursor.json"));
  EXPECT_EQ(m.tracker.track().clicks.size(), 1u);

  // An empty area starts nothing.
  Manual n;
  n.tracker.start(Rect{0, 0, 0, 100});
  EXPECT_FALSE(n.tracker.isRunning());
  fs::remove_all(dir);
}

TEST(CursorTrackerTest, SamplesTheRealPointerEverySixteenMillisecondsIntoTheSidecar) {
  ASSERT_TRUE(testing::xdotool("mousemove 960 540"));
  const fs::path dir = tempDir("tracker-real");
  CursorTracker tracker;
  const auto started = std::chrono::steady_clock::now();
  tracker.start(Rect{480, 270, 960, 540});
  std::this_thread::sleep_for(200ms);
  ASSERT_TRUE(testing::xdotool("mousemove 1440 810"));  // bottom right corner of the area
  std::this_thread::sleep_for(200ms);
  tracker.stop(dir / "take.mp4");
  const auto ticks = (std::chrono::steady_clock::now() - started) / 16ms;
  const auto sidecar = CursorTrack::read(dir / "take.cursor.json");
  ASSERT_TRUE(sidecar);
  const auto& s = sidecar->samples;
  // One sample a tick: allow for a slow machine, not for a fast timer.
  EXPECT_GE(s.size(), std::size_t(ticks / 2));
  EXPECT_LE(s.size(), std::size_t(ticks + 1));
  for (std::size_t i = 1; i < s.size(); ++i) {
    EXPECT_GE(s[i].t - s[i - 1].t, 0.010) << i;
  }
  EXPECT_DOUBLE_EQ(s.front().x, 0.5);
  EXPECT_DOUBLE_EQ(s.front().y, 0.5);
  EXPECT_DOUBLE_EQ(s.back().x, 1.0);
  EXPECT_DOUBLE_EQ(s.back().y, 1.0);
  fs::remove_all(dir);
}

TEST(CursorTrackerTest, SeesLeftAndRightClicksButNotOnItsOwnWindows) {
  testing::TestWindow own(0, 0, 300, 300, {{300, 0x808080}}, "Panel propio");
  ASSERT_TRUE(testing::xdotool("mousemove 1000 600"));
  CursorTracker tracker;
  tracker.start(Rect{0, 0, 1920, 1080});
  std::this_thread::sleep_for(100ms);  // the monitor is listening
  ASSERT_TRUE(testing::xdotool("click 1"));
  ASSERT_TRUE(testing::xdotool("click 2"));  // middle: not a click here
  ASSERT_TRUE(testing::xdotool("click 3"));
  ASSERT_TRUE(testing::xdotool("mousemove 100 100 click 1"));  // on this program's window
  ASSERT_TRUE(testing::xdotool("mousemove 1000 600 click 3"));
  const auto deadline = std::chrono::steady_clock::now() + 3s;
  while (tracker.track().clicks.size() < 3 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(10ms);
  std::this_thread::sleep_for(100ms);
  const auto clicks = tracker.track().clicks;
  tracker.stop(tempDir("tracker-clicks") / "x.mp4");
  ASSERT_EQ(clicks.size(), 3u);
  EXPECT_LE(clicks[0], clicks[1]);
  EXPECT_LE(clicks[1], clicks[2]);
}

}  // namespace
}  // namespace pelorin::recording
