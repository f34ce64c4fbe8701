#pragma once
// A main queue on virtual time for tests: nothing runs until the test calls
// runPending() or advance(). Timers fire in due-time order (ties in the order
// they were scheduled), each with now() equal to its due time.
#include <map>
#include <mutex>
#include <tuple>

#include "MainQueue.h"

namespace pelorin {

class ManualMainQueue : public MainQueue {
 public:
  void post(Task task) override;
  TimerId postAfter(Duration delay, Task task) override;
  TimerId repeatEvery(Duration interval, Task task) override;
  void cancel(TimerId id) override;
  Duration now() const override;

  // Runs every task that is due now, including tasks those tasks post.
  // Returns the number of tasks run.
  std::size_t runPending();
  // Moves virtual time forward by `delta`, running everything that falls due
  // on the way at its due time.
  std::size_t advance(Duration delta);
  std::size_t pendingCount() const;

 private:
  struct Entry {
    Task task;
    Duration interval{0};  // non-zero for repeating timers
  };
  using Key = std::tuple<Duration, std::uint64_t>;  // due time, sequence

  TimerId schedule(Duration due, Duration interval, Task task);
  bool runOneDueBy(Duration limit);

  mutable std::mutex mutex_;
  Duration now_{0};
  std::uint64_t nextSequence_ = 1;
  std::map<Key, TimerId> order_;
  std::map<TimerId, std::pair<Key, Entry>> entries_;
};

}  // namespace pelorin
