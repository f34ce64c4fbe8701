#pragma once
// Runs the Qt event loop until a condition holds. The wait is for a hand-off
// (a task run, a signal, a file written), so it ends as soon as that happens;
// the limit only ends a wait that would never end, and is generous because a
// loaded machine may take many seconds for what takes milliseconds when idle.
#include <QCoreApplication>
#include <QElapsedTimer>

namespace pelorin::test {

inline constexpr int kHandOffLimitMs = 60'000;

template <typename Pred>
bool spinUntil(Pred done, int limitMs = kHandOffLimitMs) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < limitMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  return done();
}

}  // namespace pelorin::test
