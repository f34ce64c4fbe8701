/*
 * Runs tasks on the Qt event loop of the thread that owns context_. For a timer, add() stores the
 * entry in timers_ under the mutex and queues arm() to that thread, which creates and starts the
 * QTimer; its timeout calls fire(), which runs the task and rearms a repeating timer. An id
 * missing from timers_ means cancelled or finished, so arm() and fire() look it up first and
 * return without it.
 */
#include "QtMainQueue.h"

#include <QTimer>

namespace pelorin {

struct QtMainQueue::Timer {
  Task task;
  Duration due{0};
  Duration interval{0};
  QTimer* qtimer = nullptr;  // owned by context_, main thread only
};

QtMainQueue::QtMainQueue() { clock_.start(); }

QtMainQueue::~QtMainQueue() = default;

MainQueue::Duration QtMainQueue::now() const { return Duration{clock_.nsecsElapsed()}; }

void QtMainQueue::post(Task task) {
  QMetaObject::invokeMethod(&context_, std::move(task), Qt::QueuedConnection);
}

MainQueue::TimerId QtMainQueue::postAfter(Duration delay, Task task) {
  return add(delay, Duration{0}, std::move(task));
}

MainQueue::TimerId QtMainQueue::repeatEvery(Duration interval, Task task) {
  if (interval <= Duration{0}) interval = std::chrono::milliseconds(1);
  return add(interval, interval, std::move(task));
}

MainQueue::TimerId QtMainQueue::add(Duration delay, Duration interval, Task task) {
  auto timer = std::make_shared<Timer>();
  timer->task = std::move(task);
  timer->due = now() + delay;
  timer->interval = interval;
  TimerId id;
  {
    std::lock_guard lock(mutex_);
    id = nextId_++;
    timers_[id] = timer;
  }
  // Timers are created on the queue's thread whoever asks.
  QMetaObject::invokeMethod(&context_, [this, id] { arm(id); }, Qt::QueuedConnection);
  return id;
}

void QtMainQueue::arm(TimerId id) {
  std::shared_ptr<Timer> timer;
  {
    std::lock_guard lock(mutex_);
    auto it = timers_.find(id);
    if (it == timers_.end()) return;
    timer = it->second;
  }
  if (!timer->qtimer) {
    timer->qtimer = new QTimer(&context_);
    timer->qtimer->setSingleShot(true);
    timer->qtimer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer->qtimer, &QTimer::timeout, &context_, [this, id] { fire(id); });
  }
  // The cast drops fractions: 2.7 ms left starts a 2 ms timer. An overdue timer gets 0 and fires
  // as soon as the event loop is free.
  const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(timer->due - now());
  timer->qtimer->start(std::max<std::chrono::milliseconds::rep>(0, remaining.count()));
}

void QtMainQueue::fire(TimerId id) {
  std::shared_ptr<Timer> timer;
  {
    std::lock_guard lock(mutex_);
    auto it = timers_.find(id);
    if (it == timers_.end()) return;
    timer = it->second;
    // A one-shot leaves the map before its task runs, so a later cancel() finds nothing; the local
    // shared_ptr keeps the task alive.
    if (timer->interval <= Duration{0}) timers_.erase(it);
  }
  if (timer->interval > Duration{0}) {
    const Duration current = now();
    // Moves at least one interval on, even if the timeout came slightly early. With interval 10,
    // due 20 and current 47, due becomes 50 and the ticks at 30 and 40 are dropped.
    do timer->due += timer->interval;
    while (timer->due <= current);  // coalesce missed ticks
    arm(id);
  } else {
    // Deletion is deferred because this runs inside the QTimer's own timeout signal.
    timer->qtimer->deleteLater();
  }
  timer->task();
}

void QtMainQueue::cancel(TimerId id) {
  std::shared_ptr<Timer> timer;
  {
    std::lock_guard lock(mutex_);
    auto it = timers_.find(id);
    if (it == timers_.end()) return;
    timer = it->second;
    timers_.erase(it);
  }
  // A QTimer must be deleted on its own thread. If arm() has found the id already gone, no QTimer
  // was made and the pointer is still null.
  QMetaObject::invokeMethod(&context_, [timer] {
    if (timer->qtimer) timer->qtimer->deleteLater();
  }, Qt::QueuedConnection);
}

}  // namespace pelorin
