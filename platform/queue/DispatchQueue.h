#pragma once
// A serial background queue with timers: tasks run one at a time, in order,
// on one thread of the queue's own. Capture streams deliver frames on such
// queues and the cursor tracker samples on one.
//
// repeatEvery() keeps an absolute schedule (start + k * interval); a tick that
// falls due while the queue is busy runs late instead of piling up.
// The destructor cancels the timers, runs the tasks already posted and joins.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace pelorin {

class DispatchQueue {
 public:
  using Task = std::function<void()>;
  using Clock = std::chrono::steady_clock;
  using TimerId = std::uint64_t;  // 0 is never a valid id

  explicit DispatchQueue(std::string label);
  ~DispatchQueue();
  DispatchQueue(const DispatchQueue&) = delete;
  DispatchQueue& operator=(const DispatchQueue&) = delete;

  const std::string& label() const { return label_; }

  void post(Task task);
  // Runs `task` on the queue and waits for it (runs it at once when called on
  // the queue itself).
  void sync(const Task& task);
  // First run after `firstDelay`, then every `interval`.
  TimerId repeatEvery(Clock::duration interval, Task task, Clock::duration firstDelay = {});
  // Cancels a timer; after cancel() returns its task is not running and will
  // not run again (unless cancel() is called from that task itself).
  void cancel(TimerId id);
  bool isCurrent() const { return std::this_thread::get_id() == thread_.get_id(); }

 private:
  struct Timer {
    Clock::time_point due;
    Clock::duration interval;
    Task task;
  };
  void run();

  std::string label_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<Task> tasks_;
  std::map<TimerId, Timer> timers_;
  TimerId nextTimer_ = 1;
  TimerId runningTimer_ = 0;
  bool stopping_ = false;
  std::thread thread_;  // last: starts once the rest exists
};

}  // namespace pelorin
