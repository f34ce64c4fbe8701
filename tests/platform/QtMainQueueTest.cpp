/*
 * Checks that work handed to the queue runs on the main thread, that delays and cancellations
 * hold, and that a repeating timer stops. The tests queue tasks and then let the Qt event loop
 * turn until a condition is met, so main() creates the application object before running them.
 */
#include "queue/QtMainQueue.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include "support/SpinEventLoop.h"

#include <thread>
#include <vector>

namespace pelorin {
namespace {

using namespace std::chrono_literals;

using test::spinUntil;

TEST(QtMainQueue, RunsPostsFromOtherThreadsOnTheMainThread) {
  QtMainQueue queue;
  const auto mainThread = std::this_thread::get_id();
  int runs = 0;
  bool allOnMain = true;
  std::thread worker([&] {
    for (int i = 0; i < 10; ++i)
      queue.post([&] {
        allOnMain &= std::this_thread::get_id() == mainThread;
        ++runs;
      });
  });
  worker.join();
  EXPECT_TRUE(spinUntil([&] { return runs == 10; }));
  EXPECT_TRUE(allOnMain);
}

TEST(QtMainQueue, DelayedTasksWaitAndCancelledOnesNeverRun) {
  QtMainQueue queue;
  bool ran = false, cancelledRan = false;
  const auto start = queue.now();
  MainQueue::Duration ranAt{0};
  queue.postAfter(30ms, [&] {
    ran = true;
    ranAt = queue.now() - start;
  });
  // Due 20 ms before the other task, so it would have run by the time `ran` is set if the cancel
  // had failed.
  const auto id = queue.postAfter(10ms, [&] { cancelledRan = true; });
  queue.cancel(id);
  EXPECT_TRUE(spinUntil([&] { return ran; }));
  // One millisecond of slack under the 30 ms asked for.
  EXPECT_GE(ranAt, MainQueue::Duration(29ms));
  EXPECT_FALSE(cancelledRan);
}

TEST(QtMainQueue, RepeatingTimerTicksUntilCancelled) {
  QtMainQueue queue;
  int ticks = 0;
  const auto id = queue.repeatEvery(5ms, [&] { ++ticks; });
  EXPECT_TRUE(spinUntil([&] { return ticks >= 3; }));
  queue.cancel(id);
  const int atCancel = ticks;
  QElapsedTimer wait;
  wait.start();
  while (wait.elapsed() < 100) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  // A live 5 ms timer would tick about twenty times in the 100 ms wait, so a tolerance of one
  // still catches it.
  EXPECT_LE(ticks, atCancel + 1);
}

}  // namespace
}  // namespace pelorin

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
