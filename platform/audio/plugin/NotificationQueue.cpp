/*
 * Passes notices from many pushing threads to one delivery thread through a ring of numbered
 * slots. push claims positions and bumps wakeups_; run empties the ring, calls deliver_ and counts
 * in delivered_; flush waits until that count reaches the positions claimed so far. A dropped
 * notice claims no position, so the two counts stay comparable.
 */
#include "NotificationQueue.h"

#include <algorithm>

#include "log/Logger.h"

namespace pelorin::sim {

NotificationQueue::NotificationQueue(Deliver deliver)
    : deliver_(std::move(deliver)), slots_(std::make_unique<std::array<Slot, kCapacity>>()) {
  // Slot i starts out free for position i; this must be done before the thread below looks at the
  // slots.
  for (std::uint64_t i = 0; i < kCapacity; ++i) (*slots_)[i].sequence.store(i, std::memory_order_relaxed);
  thread_ = std::thread([this] { run(); });
}

NotificationQueue::~NotificationQueue() {
  // Set before the wake, so the woken thread sees it once the queue is empty.
  stopping_.store(true, std::memory_order_release);
  wake();
  thread_.join();
}

// Vyukov's bounded queue: a slot is free for position p when its sequence is
// p, and holds the notice for p when its sequence is p + 1.
bool NotificationQueue::tryPush(const PropertyNotice& notice) noexcept {
  std::uint64_t pos = enqueuePos_.load(std::memory_order_relaxed);
  for (;;) {
    Slot& slot = (*slots_)[pos % kCapacity];
    const std::uint64_t seq = slot.sequence.load(std::memory_order_acquire);
    if (seq == pos) {
      // A lost race reloads pos and tries again. Relaxed order is enough here, because the slot's
      // sequence is what publishes the notice.
      if (enqueuePos_.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) {
        slot.notice = notice;
        slot.sequence.store(pos + 1, std::memory_order_release);
        return true;
      }
    } else if (seq < pos) {
      // For example, position 1024 maps to slot 0, whose sequence stays 1 until notice 0 is popped
      // and sets it to 1024.
      return false;  // full
    } else {
      pos = enqueuePos_.load(std::memory_order_relaxed);
    }
  }
}

bool NotificationQueue::tryPop(PropertyNotice& notice) noexcept {
  const std::uint64_t pos = dequeuePos_.load(std::memory_order_relaxed);
  Slot& slot = (*slots_)[pos % kCapacity];
  if (slot.sequence.load(std::memory_order_acquire) != pos + 1) return false;
  notice = slot.notice;
  slot.sequence.store(pos + kCapacity, std::memory_order_release);
  dequeuePos_.store(pos + 1, std::memory_order_relaxed);
  return true;
}

void NotificationQueue::push(std::uint64_t driver, plugin::ObjectID object,
                             std::span<const plugin::PropertyAddress> addresses, bool realtime) noexcept {
  // Runs at least once, so an empty list still sends one notice; 20 addresses go out as 8, 8 and
  // 4.
  do {
    PropertyNotice notice;
    notice.driver = driver;
    notice.object = object;
    notice.addressCount = static_cast<std::uint32_t>(std::min(addresses.size(), PropertyNotice::kMaxAddresses));
    std::copy_n(addresses.begin(), notice.addressCount, notice.addresses.begin());
    addresses = addresses.subspan(notice.addressCount);
    while (!tryPush(notice)) {
      if (realtime) {
        dropped_.fetch_add(1, std::memory_order_relaxed);
        break;
      }
      std::this_thread::yield();
    }
  } while (!addresses.empty());
  wake();
}

void NotificationQueue::wake() noexcept {
  wakeups_.fetch_add(1, std::memory_order_release);
  wakeups_.notify_one();
}

void NotificationQueue::run() {
  for (;;) {
    // Read before emptying the queue: a wake that comes later changes the value, and the wait
    // below then returns at once.
    const std::uint32_t seen = wakeups_.load(std::memory_order_acquire);
    PropertyNotice notice;
    while (tryPop(notice)) {
      deliver_(notice);
      std::lock_guard lock(deliveredMutex_);
      ++delivered_;
      deliveredChanged_.notify_all();
    }
    log::drainRealtime();
    if (stopping_.load(std::memory_order_acquire) && dequeuePos_.load() == enqueuePos_.load()) return;
    wakeups_.wait(seen, std::memory_order_acquire);
  }
}

void NotificationQueue::flush() {
  // The delivery thread would otherwise wait for its own progress.
  if (onDeliveryThread()) return;
  // Every claimed position below this one is (or is about to be) published.
  const std::uint64_t target = enqueuePos_.load(std::memory_order_acquire);
  std::unique_lock lock(deliveredMutex_);
  deliveredChanged_.wait(lock, [&] { return delivered_ >= target; });
}

}  // namespace pelorin::sim
