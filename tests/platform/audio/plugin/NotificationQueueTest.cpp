#include "NotificationQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace pelorin::sim {
namespace {

using plugin::PropertyAddress;

PropertyAddress address(std::uint32_t selector) { return {selector, plugin::scope::kGlobal, 0}; }

struct Recorder {
  std::mutex mutex;
  std::vector<PropertyNotice> notices;
  std::thread::id thread;
  void operator()(const PropertyNotice& notice) {
    std::lock_guard lock(mutex);
    notices.push_back(notice);
    thread = std::this_thread::get_id();
  }
};

TEST(NotificationQueue, DeliversInOrderOnItsOwnThreadAndFlushWaitsForIt) {
  Recorder recorder;
  NotificationQueue queue([&](const PropertyNotice& n) { recorder(n); });
  for (std::uint32_t i = 0; i < 3000; ++i) {
    const PropertyAddress a[2] = {address(i), address(i + 1)};
    queue.push(7, i, a, false);  // more than the queue holds: the pusher waits for room
  }
  queue.flush();
  std::lock_guard lock(recorder.mutex);
  ASSERT_EQ(recorder.notices.size(), 3000u);
  for (std::uint32_t i = 0; i < 3000; ++i) {
    EXPECT_EQ(recorder.notices[i].object, i);
    EXPECT_EQ(recorder.notices[i].driver, 7u);
    ASSERT_EQ(recorder.notices[i].addressCount, 2u);
    EXPECT_EQ(recorder.notices[i].addresses[1].selector, i + 1);
  }
  EXPECT_NE(recorder.thread, std::this_thread::get_id());
}

TEST(NotificationQueue, SplitsLongAddressListsIntoSeveralNotices) {
  Recorder recorder;
  NotificationQueue queue([&](const PropertyNotice& n) { recorder(n); });
  std::vector<PropertyAddress> many;
  for (std::uint32_t i = 0; i < 19; ++i) many.push_back(address(i));
  queue.push(1, 2, many, false);
  queue.push(1, 3, {}, false);
  queue.flush();
  std::lock_guard lock(recorder.mutex);
  ASSERT_EQ(recorder.notices.size(), 4u);
  EXPECT_EQ(recorder.notices[0].addressCount, 8u);
  EXPECT_EQ(recorder.notices[2].addressCount, 3u);
  EXPECT_EQ(recorder.notices[2].addresses[2].selector, 18u);
  EXPECT_EQ(recorder.notices[3].addressCount, 0u);
}

TEST(NotificationQueue, ARealTimePusherDropsWhenFullInsteadOfWaiting) {
  std::atomic<bool> release{false};
  std::atomic<int> delivered{0};
  NotificationQueue queue([&](const PropertyNotice&) {
    while (!release) std::this_thread::yield();
    ++delivered;
  });
  const PropertyAddress a[1] = {address(1)};
  for (int i = 0; i < 1100; ++i) queue.push(1, 1, a, true);
  EXPECT_GT(queue.dropped(), 0u);
  release = true;
  queue.flush();
  EXPECT_EQ(static_cast<std::uint64_t>(delivered.load()) + queue.dropped(), 1100u);
}

TEST(NotificationQueue, FlushFromTheDeliveryThreadReturnsAtOnce) {
  NotificationQueue* self = nullptr;
  std::atomic<bool> flushed{false};
  NotificationQueue queue([&](const PropertyNotice&) {
    self->flush();
    flushed = true;
  });
  self = &queue;
  const PropertyAddress a[1] = {address(1)};
  queue.push(1, 1, a, false);
  queue.flush();
  EXPECT_TRUE(flushed);
}

}  // namespace
}  // namespace pelorin::sim
