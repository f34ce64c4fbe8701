#pragma once
// A short queue between a live producer and a slower consumer: the producer
// never waits. An item offered while the queue is full (or closed) is
// refused and counted as dropped; the consumer waits for items, and once
// the queue is closed it still gets what was queued before, then nothing.
// The slots are made once: passing items through allocates nothing.
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <vector>

namespace pelorin::media {

template <typename T>
class BoundedQueue {
 public:
  explicit BoundedQueue(std::size_t capacity) : capacity_(capacity < 1 ? 1 : capacity), slots_(capacity_) {}

  std::size_t capacity() const { return capacity_; }

  // False (and one more drop) when the queue is full or closed.
  bool tryPush(T item) {
    {
      std::lock_guard lock(mutex_);
      if (closed_ || count_ >= capacity_) {
        ++dropped_;
        return false;
      }
      slots_[(head_ + count_) % capacity_] = std::move(item);
      ++count_;
    }
    ready_.notify_one();
    return true;
  }

  // The oldest item; waits while the queue is empty and open. None once it
  // is closed and empty.
  std::optional<T> pop() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [this] { return closed_ || count_ > 0; });
    if (count_ == 0) return std::nullopt;
    std::optional<T> item = std::move(slots_[head_]);
    slots_[head_].reset();
    head_ = (head_ + 1) % capacity_;
    --count_;
    return item;
  }

  // Refuses further items and wakes the consumer.
  void close() {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
    }
    ready_.notify_all();
  }

  // Drops what is queued (not counted: nothing was refused).
  void clear() {
    std::lock_guard lock(mutex_);
    for (auto& slot : slots_) slot.reset();
    head_ = count_ = 0;
  }

  bool full() const {
    std::lock_guard lock(mutex_);
    return count_ >= capacity_;
  }
  std::size_t size() const {
    std::lock_guard lock(mutex_);
    return count_;
  }
  long dropped() const {
    std::lock_guard lock(mutex_);
    return dropped_;
  }

 private:
  const std::size_t capacity_;
  mutable std::mutex mutex_;
  std::condition_variable ready_;
  std::vector<std::optional<T>> slots_;
  std::size_t head_ = 0;
  std::size_t count_ = 0;
  long dropped_ = 0;
  bool closed_ = false;
};

}  // namespace pelorin::media
