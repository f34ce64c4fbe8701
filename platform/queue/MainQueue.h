#pragma once
// The main queue: where listeners, timers and model changes run. The program
// backs it with the Qt event loop (QtMainQueue); tests use ManualMainQueue,
// which runs nothing until the test advances its virtual clock.
//
// post() and postAfter() may be called from any thread; tasks run one at a
// time on the queue's own thread.
#include <chrono>
#include <cstdint>
#include <functional>

namespace pelorin {

class MainQueue {
 public:
  using Task = std::function<void()>;
  using Duration = std::chrono::nanoseconds;
  using TimerId = std::uint64_t;  // 0 is never a valid id

  virtual ~MainQueue() = default;

  virtual void post(Task task) = 0;
  virtual TimerId postAfter(Duration delay, Task task) = 0;
  // Fires at start + k * interval for k = 1, 2, ... (an absolute schedule: a
  // late firing does not push the later ones back). Ticks that fell due while
  // the queue was busy are coalesced into one.
  virtual TimerId repeatEvery(Duration interval, Task task) = 0;
  // Cancels a pending or repeating timer; unknown or finished ids are ignored.
  virtual void cancel(TimerId id) = 0;
  // The queue's clock, monotonic.
  virtual Duration now() const = 0;
};

}  // namespace pelorin
