// The short queue between a live source and its encoder: a producer that
// offers more than the queue holds while the consumer is stuck is never
// held up; what does not fit is refused and counted, what fits comes out in
// order, and closing hands over what was queued, then nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "BoundedQueue.h"

using namespace pelorin::media;
using namespace std::chrono_literals;

TEST(BoundedQueueTest, AStuckConsumerNeverHoldsUpTheProducerWhoseExtraItemsAreDroppedAndCounted) {
  BoundedQueue<int> queue(4);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::vector<int> consumed;
  std::atomic<bool> consumerHasFirst{false};
  std::thread consumer([&] {
    while (auto item = queue.pop()) {
      consumed.push_back(*item);
      consumerHasFirst = true;
      released.wait();  // stuck, as an encoder far behind
    }
  });
  ASSERT_TRUE(queue.tryPush(0));
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (!consumerHasFirst && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
  ASSERT_TRUE(consumerHasFirst);

  // The producer offers 100 more on a thread of its own; it must finish
  // while the consumer is still stuck.
  std::vector<bool> accepted(100);
  auto producer = std::async(std::launch::async, [&] {
    for (int i = 0; i < 100; ++i) accepted[std::size_t(i)] = queue.tryPush(i + 1);
  });
  EXPECT_EQ(producer.wait_for(30s), std::future_status::ready) << "the producer waited on the consumer";
  EXPECT_EQ(queue.size(), 4u);
  EXPECT_TRUE(queue.full());
  EXPECT_EQ(queue.dropped(), 96);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(accepted[std::size_t(i)], i < 4) << i;

  release.set_value();
  producer.wait();
  queue.close();
  consumer.join();
  EXPECT_EQ(consumed, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_FALSE(queue.tryPush(7)) << "a closed queue takes nothing";
  EXPECT_EQ(queue.dropped(), 97);
}

TEST(BoundedQueueTest, ItemsPassInOrderAcrossTheRingAndClearDropsWithoutCounting) {
  BoundedQueue<std::unique_ptr<int>> queue(3);
  for (int round = 0; round < 5; ++round) {
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(queue.tryPush(std::make_unique<int>(round * 10 + i)));
    for (int i = 0; i < 2; ++i) {
      auto item = queue.pop();
      ASSERT_TRUE(item && *item);
      EXPECT_EQ(**item, round * 10 + i);
    }
  }
  ASSERT_TRUE(queue.tryPush(std::make_unique<int>(1)));
  queue.clear();
  EXPECT_EQ(queue.size(), 0u);
  EXPECT_EQ(queue.dropped(), 0);
  queue.close();
  EXPECT_FALSE(queue.pop()) << "closed and empty: nothing, at once";
}
