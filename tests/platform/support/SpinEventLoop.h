#pragma once
// Runs the Qt event loop until a condition holds or two seconds pass.
#include <QCoreApplication>
#include <QElapsedTimer>

namespace pelorin::test {

template <typename Pred>
bool spinUntil(Pred done) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < 2000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  return done();
}

}  // namespace pelorin::test
