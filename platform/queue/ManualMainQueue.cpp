/*
 * Keeps posted tasks, delayed tasks and repeating timers as one kind of entry, ordered by due time
 * and then by a growing sequence number, and runs them only from runPending() or advance(). Two
 * maps change together under the mutex: order_ yields the next entry to run, entries_ finds one by
 * id and holds its current key. A task is taken out under the lock but called after its release,
 * so it may itself post, cancel or read now().
 */
#include "ManualMainQueue.h"

namespace pelorin {

void ManualMainQueue::post(Task task) { schedule(now(), Duration{0}, std::move(task)); }

MainQueue::TimerId ManualMainQueue::postAfter(Duration delay, Task task) {
  return schedule(now() + (delay > Duration{0} ? delay : Duration{0}), Duration{0}, std::move(task));
}

MainQueue::TimerId ManualMainQueue::repeatEvery(Duration interval, Task task) {
  // An interval of zero marks a one-shot entry, so a repeating timer gets at least one nanosecond.
  if (interval <= Duration{0}) interval = Duration{1};
  return schedule(now() + interval, interval, std::move(task));
}

MainQueue::TimerId ManualMainQueue::schedule(Duration due, Duration interval, Task task) {
  std::lock_guard lock(mutex_);
  const std::uint64_t sequence = nextSequence_++;
  const TimerId id = sequence;
  const Key key{due, sequence};
  order_.emplace(key, id);
  entries_.emplace(id, std::make_pair(key, Entry{std::move(task), interval}));
  return id;
}

void ManualMainQueue::cancel(TimerId id) {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(id);
  if (it == entries_.end()) return;
  order_.erase(it->second.first);
  entries_.erase(it);
}

MainQueue::Duration ManualMainQueue::now() const {
  std::lock_guard lock(mutex_);
  return now_;
}

std::size_t ManualMainQueue::pendingCount() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

bool ManualMainQueue::runOneDueBy(Duration limit) {
  Task task;
  {
    std::lock_guard lock(mutex_);
    if (order_.empty()) return false;
    auto first = order_.begin();
    const auto [due, sequence] = first->first;
    if (due > limit) return false;
    const TimerId id = first->second;
    order_.erase(first);
    // An entry that is already overdue runs without turning the clock back.
    if (due > now_) now_ = due;
    auto entry = entries_.find(id);
    Entry& e = entry->second.second;
    if (e.interval > Duration{0}) {
      // Absolute schedule: the next tick is one interval after this one's due
      // time, whenever this one actually ran.
      const Key key{due + e.interval, nextSequence_++};
      // cancel() finds the order_ entry through this key, so it must follow each tick. With an
      // interval of 10 from time 0, advance(25) runs the task at 10 and 20 and leaves the key at
      // 30.
      entry->second.first = key;
      order_.emplace(key, id);
      task = e.task;  // the timer keeps its own copy
    } else {
      task = std::move(e.task);
      entries_.erase(entry);
    }
  }
  task();
  return true;
}

std::size_t ManualMainQueue::runPending() {
  std::size_t count = 0;
  while (runOneDueBy(now())) ++count;
  return count;
}

std::size_t ManualMainQueue::advance(Duration delta) {
  Duration limit;
  {
    std::lock_guard lock(mutex_);
    limit = now_ + delta;
  }
  std::size_t count = 0;
  while (runOneDueBy(limit)) ++count;
  std::lock_guard lock(mutex_);
  // Covers the stretch after the last task that ran, or all of it when nothing was due.
  if (now_ < limit) now_ = limit;
  return count;
}

}  // namespace pelorin
