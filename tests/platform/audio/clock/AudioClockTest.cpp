#include "AudioClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace pelorin::sim {
namespace {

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
  activity->stop();
  clock.advance(10 * ms);
  EXPECT_EQ(runs, 3);
  EXPECT_EQ(clock.activityCount(), 0u);
}

TEST(ManualAudioClock, ActivityMayStopItselfAndTimeAlwaysMovesOn) {
  ManualAudioClock clock(0);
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
  std::thread advancer([&] { clock.advance(ms); });
  while (!inCycle) std::this_thread::yield();
  std::thread stopper([&] {
    activity->stop();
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
  const HostTime start = clock.now();
  auto activity = clock.startPaced("paced", start + ms, [&](HostTime now) {
    if (stopped) afterStop = true;
    ++runs;
    return now + ms;
  });
  while (runs < 5) std::this_thread::yield();
  activity->stop();
  stopped = true;
  const int atStop = runs;
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(runs.load(), atStop);
  EXPECT_FALSE(afterStop.load());
  EXPECT_GE(clock.now() - start, 5 * ms);
}

}  // namespace
}  // namespace pelorin::sim
