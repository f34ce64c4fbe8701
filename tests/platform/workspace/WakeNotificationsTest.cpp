/*
 * Tests that a wake notification is queued for each observer and runs when that observer's queue
 * is drained, not inside the post. Manual queues let the tests choose that moment, so they can
 * remove an observer between the post and its run, or post from a second thread meanwhile.
 */
#include "WakeNotifications.h"

#include <gtest/gtest.h>

#include <thread>

#include "queue/ManualMainQueue.h"

namespace pelorin::workspace {
namespace {

TEST(WakeNotifications, ObserversRunOnTheirOwnQueueUntilRemoved) {
  WakeNotifications center;
  ManualMainQueue first;
  ManualMainQueue second;
  int a = 0;
  int b = 0;
  const auto tokenA = center.addObserver(first, [&] { ++a; });
  const auto tokenB = center.addObserver(second, [&] { ++b; });
  EXPECT_NE(tokenA, tokenB);
  EXPECT_EQ(center.addObserver(first, {}), 0u);  // nothing to call: not registered
  EXPECT_EQ(center.observerCount(), 2u);

  center.postDidWake();
  EXPECT_EQ(a, 0);  // only on the queue
  first.runPending();
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 0);
  second.runPending();
  EXPECT_EQ(b, 1);

  center.postDidWake();
  center.removeObserver(tokenA);  // posted already, but removed before it ran
  first.runPending();
  second.runPending();
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 2);
  center.removeObserver(tokenA);  // twice: nothing
  center.removeObserver(tokenB);
  EXPECT_EQ(center.observerCount(), 0u);
  center.postDidWake();
  EXPECT_EQ(second.runPending(), 0u);
}

TEST(WakeNotifications, PostedFromAnotherThreadWhileObserversComeAndGo) {
  WakeNotifications center;
  ManualMainQueue queue;
  // A plain int is enough: the posting thread only queues, and the callbacks run in runPending()
  // on this thread.
  int calls = 0;
  std::thread poster([&] {
    for (int i = 0; i < 1000; ++i) center.postDidWake();
  });
  for (int i = 0; i < 200; ++i) center.removeObserver(center.addObserver(queue, [&] { ++calls; }));
  const auto kept = center.addObserver(queue, [&] { ++calls; });
  // The poster may have finished all 1000 posts before `kept` was added, so only the post made
  // after the join is certain to reach it.
  poster.join();
  center.postDidWake();
  queue.runPending();
  EXPECT_GE(calls, 1);  // at least the last post reached the kept observer
  center.removeObserver(kept);
}

TEST(WakeNotifications, TheProcessHasOneCenter) { EXPECT_EQ(&WakeNotifications::shared(), &WakeNotifications::shared()); }

}  // namespace
}  // namespace pelorin::workspace
