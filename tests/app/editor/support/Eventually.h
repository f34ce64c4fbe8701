#pragma once
// Waits on a hand-off for the editor's tests: spins the event loop until
// `done` holds, for at most a minute, so a loaded machine only slows a test.
#include <QCoreApplication>
#include <QElapsedTimer>

namespace pelorin::editor::test {

template <typename Pred>
bool eventually(Pred done) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < 60000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  return done();
}

}  // namespace pelorin::editor::test
