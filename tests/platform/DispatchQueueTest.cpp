// The serial queue with timers: order, sync, and cancelling a timer the
// queue is waiting on (run under the address sanitizer too).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "queue/DispatchQueue.h"

namespace pelorin {
namespace {

using namespace std::chrono_literals;

TEST(DispatchQueueTest, RunsTasksInOrderOnItsOwnThread) {
  DispatchQueue queue("test");
  std::vector<int> seen;
  bool onQueue = true;
  for (int i = 0; i < 5; ++i) queue.post([&, i] {
    seen.push_back(i);
    onQueue &= queue.isCurrent();
  });
  queue.sync([] {});
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_TRUE(onQueue);
  EXPECT_FALSE(queue.isCurrent());
}

TEST(DispatchQueueTest, CancelledTimersStopEvenWhileTheQueueWaitsForThem) {
  DispatchQueue queue("test");
  std::atomic<int> fast{0}, slow{0};
  const auto fastTimer = queue.repeatEvery(2ms, [&] { ++fast; });
  const auto slowTimer = queue.repeatEvery(1h, [&] { ++slow; }, 1h);
  // The fast timer has fired a few times (a loaded machine may take seconds).
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (fast <= 3 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
  queue.cancel(fastTimer);
  const int afterCancel = fast;
  EXPECT_GT(afterCancel, 3);
  queue.cancel(slowTimer);  // the queue is asleep until this one's due time
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(fast, afterCancel);
  EXPECT_EQ(slow, 0);
  queue.post([] {});  // still serving after both went
  queue.sync([] {});
}

}  // namespace
}  // namespace pelorin
