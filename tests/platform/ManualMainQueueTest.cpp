/*
 * Drives a main queue by hand: posted tasks run in runPending(), and timers run when advance()
 * moves the queue's own clock past their due times. No test sleeps, so the timings are exact and
 * repeatable.
 */
#include "queue/ManualMainQueue.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace pelorin {
namespace {

using namespace std::chrono_literals;

TEST(ManualMainQueue, RunsNothingUntilAsked) {
  ManualMainQueue queue;
  int runs = 0;
  queue.post([&] { ++runs; });
  EXPECT_EQ(runs, 0);
  EXPECT_EQ(queue.runPending(), 1u);
  EXPECT_EQ(runs, 1);
}

TEST(ManualMainQueue, TasksPostedByTasksRunInTheSamePass) {
  ManualMainQueue queue;
  std::vector<int> order;
  queue.post([&] {
    order.push_back(1);
    // Posted while the pass is running, so it goes behind the task already waiting and runs third.
    queue.post([&] { order.push_back(3); });
  });
  queue.post([&] { order.push_back(2); });
  queue.runPending();
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(ManualMainQueue, DelayedTasksRunAtTheirDueTimeInOrder) {
  ManualMainQueue queue;
  std::vector<std::pair<int, MainQueue::Duration>> seen;
  queue.postAfter(300ms, [&] { seen.push_back({3, queue.now()}); });
  queue.postAfter(100ms, [&] { seen.push_back({1, queue.now()}); });
  // Same due time as the one before; ties run in the order they were posted.
  queue.postAfter(100ms, [&] { seen.push_back({2, queue.now()}); });
  queue.advance(250ms);
  ASSERT_EQ(seen.size(), 2u);
  // Inside a task now() is the task's due time, 100 ms, not the 250 ms that advance() is heading
  // for.
  EXPECT_EQ(seen[0], std::make_pair(1, MainQueue::Duration(100ms)));
  EXPECT_EQ(seen[1], std::make_pair(2, MainQueue::Duration(100ms)));
  EXPECT_EQ(queue.now(), MainQueue::Duration(250ms));
  // Lands exactly on 300 ms, which shows that a timer due at the end of the step still runs.
  queue.advance(50ms);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[2].second, MainQueue::Duration(300ms));
}

TEST(ManualMainQueue, CancelledTimersNeverRun) {
  ManualMainQueue queue;
  int runs = 0;
  const auto once = queue.postAfter(50ms, [&] { ++runs; });
  const auto repeating = queue.repeatEvery(10ms, [&] { ++runs; });
  queue.cancel(once);
  queue.cancel(once);  // twice is harmless
  queue.advance(35ms);
  // The repeating timer ran at 10, 20 and 30 ms; the cancelled one would have been due at 50.
  EXPECT_EQ(runs, 3);
  queue.cancel(repeating);
  queue.advance(1s);
  EXPECT_EQ(runs, 3);
  EXPECT_EQ(queue.pendingCount(), 0u);
}

TEST(ManualMainQueue, RepeatingTimerKeepsAnAbsoluteSchedule) {
  ManualMainQueue queue;
  std::vector<MainQueue::Duration> ticks;
  queue.repeatEvery(33ms, [&] { ticks.push_back(queue.now()); });
  for (int i = 0; i < 10; ++i) queue.advance(7ms);  // uneven steps
  queue.advance(100ms);
  // The small steps end at 70 ms, after ticks at 33 and 66; the long one ends at 170 and adds 99,
  // 132 and 165. Counting from the end of each step instead would make the ticks drift.
  ASSERT_EQ(ticks.size(), 5u);
  for (std::size_t k = 0; k < ticks.size(); ++k) EXPECT_EQ(ticks[k], MainQueue::Duration(33ms * (k + 1)));
}

TEST(ManualMainQueue, TimerCanCancelItselfFromItsOwnTask) {
  ManualMainQueue queue;
  int runs = 0;
  // Declared before the timer is created because the task captures it by reference and reads it
  // later, when it holds the real id.
  MainQueue::TimerId id = 0;
  id = queue.repeatEvery(10ms, [&] {
    // Cancelling during the second run must also prevent the next one, although advance() still
    // has 80 ms to go.
    if (++runs == 2) queue.cancel(id);
  });
  queue.advance(100ms);
  EXPECT_EQ(runs, 2);
}

TEST(ManualMainQueue, PostsFromOtherThreadsAreAllDelivered) {
  ManualMainQueue queue;
  int runs = 0;  // only touched by tasks on the queue's thread
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 100; ++i) queue.post([&] { ++runs; });
    });
  // Joining first guarantees that all 400 posts are queued before the single pass.
  for (auto& t : threads) t.join();
  queue.runPending();
  EXPECT_EQ(runs, 400);
}

}  // namespace
}  // namespace pelorin
