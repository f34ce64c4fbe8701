/*
 * Checks how the manual and the real audio clock run paced activities. An activity is a callback
 * given the current host time that returns the time of its next cycle. The manual clock runs
 * cycles inside advance(), on the calling thread, so the order and times can be compared exactly;
 * the real clock is watched through atomics. The later tests run both clocks through the same held
 * cycle to see what stop() and stopWithin() do while a cycle is still running.
 */
#include "AudioClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace pelorin::sim {
namespace {

// Host ticks in one millisecond, so that the times below read as milliseconds.
constexpr HostTime ms = kHostTicksPerSecond / 1000;

TEST(ManualAudioClock, RunsActivitiesInTimeOrderAtTheirDueTimes) {
  ManualAudioClock clock(0);
  std::vector<std::pair<char, HostTime>> log;
  auto a = clock.startPaced("a", 10 * ms, [&](HostTime now) {
    log.push_back({'a', now});
    return now + 10 * ms;
  });
  auto b = clock.startPaced("b", 15 * ms, [&](HostTime now) {
    log.push_back({'b', now});
    return now + 15 * ms;
  });
  // The result counts the cycles run: `a` at 10, 20 and 30 ms and `b` at 15 and 30 ms make five. A
  // cycle due exactly at the end of the step is included, and in the tie at 30 ms `a`, started
  // first, goes first.
  EXPECT_EQ(clock.advance(30 * ms), 5u);
  const std::vector<std::pair<char, HostTime>> expected = {
      {'a', 10 * ms}, {'b', 15 * ms}, {'a', 20 * ms}, {'a', 30 * ms}, {'b', 30 * ms}};
  EXPECT_EQ(log, expected);
  EXPECT_EQ(clock.now(), 30 * ms);
}

TEST(ManualAudioClock, StoppedActivitiesNeverRunAgain) {
  ManualAudioClock clock(0);
  int runs = 0;
  auto activity = clock.startPaced("x", ms, [&](HostTime now) {
    ++runs;
    return now + ms;
  });
  clock.advance(3 * ms);
  activity->stop();
  // A second stop must do nothing.
  activity->stop();
  clock.advance(10 * ms);
  // The cycles at 1, 2 and 3 ms ran before the stop; the 10 ms that follow add none.
  EXPECT_EQ(runs, 3);
  EXPECT_EQ(clock.activityCount(), 0u);
}

TEST(ManualAudioClock, ActivityMayStopItselfAndTimeAlwaysMovesOn) {
  ManualAudioClock clock(0);
  // Declared ahead of the callback, which captures it by reference. It is assigned before any
  // cycle runs, since the clock moves only in advance().
  std::unique_ptr<PacedActivity> self;
  int runs = 0;
  self = clock.startPaced("self", ms, [&](HostTime now) {
    if (++runs == 2) self->stop();
    return now;  // asks for "now again": must not spin
  });
  clock.advance(100 * ms);
  EXPECT_EQ(runs, 2);
}

TEST(ManualAudioClock, AHeldBackActivityWakesLateOnceWhileOthersKeepTime) {
  ManualAudioClock clock(0);
  std::vector<std::pair<char, HostTime>> log;
  auto a = clock.startPaced("a", 10 * ms, [&](HostTime now) {
    log.push_back({'a', now});
    return now + 10 * ms;
  });
  auto b = clock.startPaced("b", 10 * ms, [&](HostTime now) {
    log.push_back({'b', now});
    return now + 10 * ms;
  });
  clock.advance(10 * ms);
  // Called at 10 ms. The three missed cycles are not made up: `a` wakes once at 45 ms and counts
  // on from there, so its next cycle is at 55 ms, while `b` stays on its 10 ms grid up to 60 ms.
  clock.holdBack("a", 45 * ms);  // the cycles due at 20, 30 and 40 ms
  clock.advance(50 * ms);
  const std::vector<std::pair<char, HostTime>> expected = {
      {'a', 10 * ms}, {'b', 10 * ms}, {'b', 20 * ms}, {'b', 30 * ms}, {'b', 40 * ms},
      {'a', 45 * ms}, {'b', 50 * ms}, {'a', 55 * ms}, {'b', 60 * ms}};
  EXPECT_EQ(log, expected);
}

TEST(ManualAudioClock, StopFromAnotherThreadWaitsForTheRunningCycle) {
  ManualAudioClock clock(0);
  std::atomic<bool> inCycle{false}, release{false}, finished{false};
  auto activity = clock.startPaced("slow", ms, [&](HostTime now) {
    inCycle = true;
    while (!release) std::this_thread::yield();
    finished = true;
    return now + ms;
  });
  // The cycle runs inside advance() and blocks until released, so it needs a thread other than the
  // test's.
  std::thread advancer([&] { clock.advance(ms); });
  while (!inCycle) std::this_thread::yield();
  std::thread stopper([&] {
    activity->stop();
    // stop() may begin before or after the release; in both cases it must not return until the
    // cycle has set `finished`.
    EXPECT_TRUE(finished.load());
  });
  release = true;
  stopper.join();
  advancer.join();
}

TEST(RealAudioClock, PacesCyclesAndStopsSynchronously) {
  auto& clock = RealAudioClock::shared();
  std::atomic<int> runs{0};
  std::atomic<bool> afterStop{false};
  std::atomic<bool> stopped{false};
  // This clock is shared and does not start at zero, so times are measured from here.
  const HostTime start = clock.now();
  auto activity = clock.startPaced("paced", start + ms, [&](HostTime now) {
    if (stopped) afterStop = true;
    ++runs;
    return now + ms;
  });
  while (runs < 5) std::this_thread::yield();
  activity->stop();
  // Set only once stop() has returned, so a cycle that sees it has run after the stop.
  stopped = true;
  const int atStop = runs;
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(runs.load(), atStop);
  EXPECT_FALSE(afterStop.load());
  EXPECT_GE(clock.now() - start, 5 * ms);
}

// A cycle held until released, counting its runs.
struct HeldCycle {
  std::atomic<int> runs{0};
  std::atomic<bool> hold{true};
  // True only between the start of a cycle and its release; the tests read it to learn whether the
  // cycle is still held.
  std::atomic<bool> inside{false};
  HostTime operator()(HostTime now) {
    ++runs;
    inside = true;
    while (hold) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    inside = false;
    return now + ms;
  }
};

// A held cycle's activity on the real clock, or on a manual one whose time
// a thread of its own advances; ready once the cycle is inside its hold.
struct HeldActivity {
  explicit HeldActivity(ManualAudioClock* manual) {
    // The cast gives both arms of the conditional a common type; a null pointer selects the real
    // clock.
    AudioClock& clock = manual ? static_cast<AudioClock&>(*manual) : RealAudioClock::shared();
    // The callback forwards to the member through `this`, so the cycle the test controls is the
    // one that runs, and this object must stay in place while the activity lives.
    activity = clock.startPaced("held", clock.now() + ms, [this](HostTime now) { return cycle(now); });
    if (manual) advancer = std::thread([manual] { manual->advance(10 * ms); });
    // The wait is bounded so that a cycle that never starts fails the caller's assertion on
    // `inside` instead of hanging the run.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!cycle.inside && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  }
  ~HeldActivity() {
    // The hold is lowered before the join, or the advancing thread would never finish. This also
    // covers a test that leaves early through a failed assertion.
    cycle.hold = false;
    if (advancer.joinable()) advancer.join();
  }
  // Declared before the activity, and therefore destroyed after it.
  HeldCycle cycle;
  std::unique_ptr<PacedActivity> activity;
  std::thread advancer;
};

// Both clocks: a cycle that does not return within the limit is let go and
// runs no more once it does; a later stop() does not wait for it again.
TEST(AudioClocks, AStopWithALimitLetsGoOfACycleThatDoesNotReturn) {
  ManualAudioClock manual(0);
  for (ManualAudioClock* clock : {static_cast<ManualAudioClock*>(nullptr), &manual}) {
    SCOPED_TRACE(clock ? "manual clock" : "real clock");
    HeldActivity held(clock);
    ASSERT_TRUE(held.cycle.inside.load());
    EXPECT_FALSE(held.activity->stopWithin(std::chrono::milliseconds(50)));
    EXPECT_FALSE(held.activity->returned());
    if (!clock) EXPECT_EQ(RealAudioClock::threadsLetGo(), 1u);
    held.activity->stop();  // returns at once: the cycle let go is not waited for
    EXPECT_TRUE(held.cycle.inside.load());

    held.cycle.hold = false;
    if (held.advancer.joinable()) held.advancer.join();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Both conditions are polled, because the release lets the cycle finish on another thread at a
    // moment of its own.
    while ((!held.activity->returned() || RealAudioClock::threadsLetGo() > 0) &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::yield();
    EXPECT_TRUE(held.activity->returned());
    EXPECT_EQ(RealAudioClock::threadsLetGo(), 0u);
    // The cycle asked to run again 1 ms later, so this step would run it if the activity were
    // still on the clock.
    if (clock) clock->advance(10 * ms);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));  // a window in which no cycle may run
    EXPECT_EQ(held.cycle.runs.load(), 1);
  }
  EXPECT_EQ(manual.activityCount(), 0u);
}

// A cycle that returns within the limit is waited for, as stop() does.
TEST(AudioClocks, AStopWithALimitWaitsForACycleThatReturnsInTime) {
  ManualAudioClock manual(0);
  for (ManualAudioClock* clock : {static_cast<ManualAudioClock*>(nullptr), &manual}) {
    SCOPED_TRACE(clock ? "manual clock" : "real clock");
    HeldActivity held(clock);
    // Checked before the releasing thread starts: leaving the test with a joinable std::thread
    // would end the process.
    ASSERT_TRUE(held.cycle.inside.load());
    std::thread release([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      held.cycle.hold = false;
    });
    // The release comes after about 20 ms, far inside the limit, so true here means that the stop
    // waited for the cycle.
    EXPECT_TRUE(held.activity->stopWithin(std::chrono::seconds(60)));
    EXPECT_FALSE(held.cycle.inside.load());
    EXPECT_TRUE(held.activity->returned());
    release.join();
  }
  EXPECT_EQ(RealAudioClock::threadsLetGo(), 0u);
}

}  // namespace
}  // namespace pelorin::sim
