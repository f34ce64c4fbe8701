/*
 * Runs posted tasks and repeating timers one at a time on a single thread. One mutex guards the
 * task list, the timers and the stop flag, and is released while a task runs so that the task may
 * post or cancel. Waiting tasks go before due timers.
 */
#include "DispatchQueue.h"

#include <future>

namespace pelorin {

DispatchQueue::DispatchQueue(std::string label) : label_(std::move(label)), thread_([this] { run(); }) {}

DispatchQueue::~DispatchQueue() {
  {
    std::lock_guard lock(mutex_);
    // Tasks already posted still run, because the loop checks for them before this flag; timers
    // are dropped.
    stopping_ = true;
    timers_.clear();
  }
  wake_.notify_all();
  thread_.join();
}

void DispatchQueue::post(Task task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  wake_.notify_all();
}

void DispatchQueue::sync(const Task& task) {
  // Waiting on the queue's own thread would block the thread that has to run the task.
  if (isCurrent()) {
    task();
    return;
  }
  std::promise<void> done;
  post([&] {
    task();
    done.set_value();
  });
  done.get_future().wait();
}

DispatchQueue::TimerId DispatchQueue::repeatEvery(Clock::duration interval, Task task, Clock::duration firstDelay) {
  // With a zero interval the catch-up loop in run() would not end.
  if (interval <= Clock::duration::zero()) interval = Clock::duration(1);
  TimerId id;
  {
    std::lock_guard lock(mutex_);
    id = nextTimer_++;
    timers_.emplace(id, Timer{Clock::now() + firstDelay, interval, std::move(task)});
  }
  wake_.notify_all();
  return id;
}

void DispatchQueue::cancel(TimerId id) {
  std::unique_lock lock(mutex_);
  timers_.erase(id);
  // Elsewhere, waits for a callback in progress, so it has finished when cancel() returns. On the
  // queue's thread that would be the callback waiting for itself.
  if (!isCurrent()) idle_.wait(lock, [&] { return runningTimer_ != id; });
}

void DispatchQueue::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (!tasks_.empty()) {
      Task task = std::move(tasks_.front());
      tasks_.pop_front();
      lock.unlock();
      task();
      lock.lock();
      continue;
    }
    if (stopping_) return;
    // The earliest timer, if any.
    auto next = timers_.end();
    for (auto it = timers_.begin(); it != timers_.end(); ++it) {
      if (next == timers_.end() || it->second.due < next->second.due) next = it;
    }
    if (next == timers_.end()) {
      wake_.wait(lock);
      continue;
    }
    const auto now = Clock::now();
    if (next->second.due > now) {
      // A new task or an earlier timer ends this wait early, and the choice is made afresh.
      wake_.wait_until(lock, next->second.due);
      continue;
    }
    const TimerId id = next->first;
    // With due 100, interval 10 and now 125, due moves to 110, 120 and then 130: one call stands
    // for the ticks at 100, 110 and 120.
    Timer& timer = next->second;
    // Skip the ticks that were missed while busy: the next one is the first
    // point of the schedule after now.
    do timer.due += timer.interval;
    while (timer.due <= now);
    Task task = timer.task;  // a copy: cancel() may erase the timer meanwhile
    runningTimer_ = id;
    lock.unlock();
    task();
    lock.lock();
    runningTimer_ = 0;
    idle_.notify_all();
  }
}

}  // namespace pelorin
