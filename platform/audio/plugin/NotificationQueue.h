#pragma once
// Carries the drivers' property-change news, and the log lines they write on
// I/O threads, off the calling thread: a bounded lock-free queue filled from
// any thread (an I/O thread never waits: when the queue is full the notice is
// dropped and counted) and emptied by the queue's own delivery thread, which
// hands each notice to `deliver` and drains the real-time log records.
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <thread>

#include "PluginInterface.h"

namespace pelorin::sim {

struct PropertyNotice {
  static constexpr std::size_t kMaxAddresses = 8;
  std::uint64_t driver = 0;
  plugin::ObjectID object = 0;
  std::uint32_t addressCount = 0;
  std::array<plugin::PropertyAddress, kMaxAddresses> addresses{};
};

class NotificationQueue {
 public:
  using Deliver = std::function<void(const PropertyNotice&)>;

  explicit NotificationQueue(Deliver deliver);
  ~NotificationQueue();  // delivers what is queued, then stops the thread

  // Queues the news (split into several notices past kMaxAddresses). From a
  // real-time thread it never blocks; elsewhere it waits for room.
  void push(std::uint64_t driver, plugin::ObjectID object, std::span<const plugin::PropertyAddress> addresses,
            bool realtime) noexcept;
  // Wakes the delivery thread to drain real-time log records.
  void wake() noexcept;
  // Returns once every notice queued before the call has been delivered (at
  // once when called on the delivery thread).
  void flush();
  std::uint64_t dropped() const { return dropped_.load(std::memory_order_relaxed); }
  bool onDeliveryThread() const { return std::this_thread::get_id() == thread_.get_id(); }

 private:
  struct Slot {
    std::atomic<std::uint64_t> sequence{0};
    PropertyNotice notice;
  };
  static constexpr std::uint64_t kCapacity = 1024;

  bool tryPush(const PropertyNotice& notice) noexcept;
  bool tryPop(PropertyNotice& notice) noexcept;
  void run();

  Deliver deliver_;
  std::unique_ptr<std::array<Slot, kCapacity>> slots_;
  std::atomic<std::uint64_t> enqueuePos_{0};
  std::atomic<std::uint64_t> dequeuePos_{0};
  std::atomic<std::uint64_t> dropped_{0};
  std::atomic<std::uint32_t> wakeups_{0};
  std::atomic<bool> stopping_{false};
  std::mutex deliveredMutex_;
  std::condition_variable deliveredChanged_;
  std::uint64_t delivered_ = 0;  // notices delivered (under deliveredMutex_)
  std::thread thread_;           // last: starts once the members above exist
};

}  // namespace pelorin::sim
