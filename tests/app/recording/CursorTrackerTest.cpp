// The cursor tracker: normalisation and acceptance, the recording clock
// across pauses, its sampling period on a virtual clock, sampling the real
// pointer, clicks from XTEST, and the sidecar it leaves.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "CursorTracker.h"
#include "TestWindow.h"
#include "queue/ManualMainQueue.h"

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

// Waits for a hand-off from the tracker's own threads; the limit only ends
// a wait that would never end.
template <typename Pred>
bool waitFor(Pred done) {
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (!done() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(2ms);
  return done();
}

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

// On a queue's virtual clock the sampling period is exact, whatever the
// machine is doing: one sample every 16 ms, stamped on the tracker's clock.
TEST(CursorTrackerTest, SamplesEverySixteenMillisecondsOfItsQueuesClock) {
  ManualMainQueue queue;
  const auto seconds = [&] { return std::chrono::duration<double>(queue.now()).count(); };
  CursorTracker tracker(seconds, [] { return std::optional<Point>(Point{150, 75}); }, &queue);
  queue.advance(1000ms);  // the run starts at 1 s on the queue's clock
  tracker.start(Rect{100, 50, 200, 100});
  ASSERT_TRUE(tracker.isRunning());
  queue.advance(160ms);
  auto samples = tracker.track().samples;
  ASSERT_EQ(samples.size(), 10u);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    EXPECT_NEAR(samples[i].t, 0.016 * double(i + 1), 1e-9) << i;
    EXPECT_DOUBLE_EQ(samples[i].x, 0.25);
    EXPECT_DOUBLE_EQ(samples[i].y, 0.25);
  }
  queue.advance(15ms);
  EXPECT_EQ(tracker.track().samples.size(), 10u) << "no sample before the next tick";
  queue.advance(1ms);
  EXPECT_EQ(tracker.track().samples.size(), 11u);

  const fs::path dir = tempDir("tracker-virtual");
  tracker.stop(dir / "take.mp4");
  EXPECT_FALSE(tracker.isRunning());
  queue.advance(1000ms);
  const auto sidecar = CursorTrack::read(dir / "take.cursor.json");
  ASSERT_TRUE(sidecar);
  EXPECT_EQ(sidecar->samples.size(), 11u) << "a stopped tracker samples no more";
  EXPECT_EQ(queue.pendingCount(), 0u) << "its timer is gone";
  fs::remove_all(dir);
}

TEST(CursorTrackerTest, SamplesTheRealPointerEverySixteenMillisecondsIntoTheSidecar) {
  ASSERT_TRUE(testing::xdotool("mousemove 960 540"));
  const fs::path dir = tempDir("tracker-real");
  CursorTracker tracker;
  const auto started = std::chrono::steady_clock::now();
  tracker.start(Rect{480, 270, 960, 540});
  ASSERT_TRUE(waitFor([&] { return tracker.track().samples.size() >= 3; }));
  ASSERT_TRUE(testing::xdotool("mousemove 1440 810"));  // bottom right corner of the area
  ASSERT_TRUE(waitFor([&] {
    const auto samples = tracker.track().samples;
    return samples.back().x == 1.0 && samples.back().y == 1.0;
  }));
  tracker.stop(dir / "take.mp4");
  const auto ticks = (std::chrono::steady_clock::now() - started) / 16ms;
  const auto sidecar = CursorTrack::read(dir / "take.cursor.json");
  ASSERT_TRUE(sidecar);
  const auto& s = sidecar->samples;
  // At most one sample a tick; a loaded machine may take fewer, never more.
  ASSERT_GE(s.size(), 2u);
  EXPECT_LE(s.size(), std::size_t(ticks + 1));
  // The ticks keep a 16 ms grid: a late tick may sit close to the next one,
  // and a late first sample shortens the span by up to one tick; a tracker
  // sampling twice as often fails this from the fourth sample on.
  for (std::size_t i = 1; i < s.size(); ++i) EXPECT_GE(s[i].t, s[i - 1].t) << i;
  EXPECT_GE(s.back().t - s.front().t, 0.016 * double(s.size() - 2) - 1e-9);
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
  tracker.start(Rect{0, 0, 1920, 1080});  // the monitor listens once this returns
  ASSERT_TRUE(testing::xdotool("click 1"));
  ASSERT_TRUE(testing::xdotool("click 2"));  // middle: not a click here
  ASSERT_TRUE(testing::xdotool("click 3"));
  ASSERT_TRUE(testing::xdotool("mousemove 100 100 click 1"));  // on this program's window
  ASSERT_TRUE(testing::xdotool("mousemove 1000 600 click 3"));
  waitFor([&] { return tracker.track().clicks.size() >= 3; });
  std::this_thread::sleep_for(100ms);  // time for a fourth to show, were there one
  const auto clicks = tracker.track().clicks;
  tracker.stop(tempDir("tracker-clicks") / "x.mp4");
  ASSERT_EQ(clicks.size(), 3u);
  EXPECT_LE(clicks[0], clicks[1]);
  EXPECT_LE(clicks[1], clicks[2]);
}

}  // namespace
}  // namespace pelorin::recording
