#pragma once
// A small non-recursive lock without fairness guarantees. Critical sections
// under it are a pointer swap long, so contention is spun out briefly before
// yielding. The real-time thread may only use tryLock().
#include <atomic>
#include <thread>

namespace pelorin {

class UnfairLock {
 public:
  void lock() noexcept {
    for (int spins = 0; !tryLock(); ++spins) {
      if (spins > 64) std::this_thread::yield();
    }
  }
  bool tryLock() noexcept {
    return !locked_.load(std::memory_order_relaxed) && !locked_.exchange(true, std::memory_order_acquire);
  }
  void unlock() noexcept { locked_.store(false, std::memory_order_release); }

  // BasicLockable spelling, so std::lock_guard works.
  bool try_lock() noexcept { return tryLock(); }

 private:
  std::atomic<bool> locked_{false};
};

}  // namespace pelorin
