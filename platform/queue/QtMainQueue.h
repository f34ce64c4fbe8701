#pragma once
// The program's main queue: the Qt event loop of the thread that created it.
#include <QObject>
#include <QElapsedTimer>
#include <map>
#include <mutex>

#include "MainQueue.h"

class QTimer;

namespace pelorin {

class QtMainQueue : public MainQueue {
 public:
  QtMainQueue();
  ~QtMainQueue() override;

  void post(Task task) override;
  TimerId postAfter(Duration delay, Task task) override;
  TimerId repeatEvery(Duration interval, Task task) override;
  void cancel(TimerId id) override;
  Duration now() const override;

 private:
  struct Timer;
  TimerId add(Duration delay, Duration interval, Task task);
  void arm(TimerId id);
  void fire(TimerId id);

  QObject context_;
  QElapsedTimer clock_;
  std::mutex mutex_;
  TimerId nextId_ = 1;
  std::map<TimerId, std::shared_ptr<Timer>> timers_;
};

}  // namespace pelorin
