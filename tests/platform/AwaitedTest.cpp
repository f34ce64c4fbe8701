// Awaited chains: a completion on another thread resumes the chain on the
// main thread, and failures travel through the future. (main() is the
// queue test's.)
#include "queue/Awaited.h"

#include <QCoreApplication>
#include <QObject>
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "support/SpinEventLoop.h"

namespace pelorin {
namespace {

using test::spinUntil;

// The continuation records its thread id, which must match the one taken before the worker
// started.
TEST(Awaited, CompletionOnAWorkerResumesOnTheMainThread) {
  QObject context;
  const auto mainThread = std::this_thread::get_id();
  std::thread worker;
  bool ran = false;
  bool onMain = false;
  // The worker copies `done`, since the parameter is gone once this starting function returns.
  futureFromCompletion([&](std::function<void()> done) { worker = std::thread([done] { done(); }); })
      .then(&context, [&] {
        ran = true;
        onMain = std::this_thread::get_id() == mainThread;
      });
  // An expectation rather than an assertion, so a timeout still reaches the join; destroying a
  // joinable std::thread ends the program.
  EXPECT_TRUE(spinUntil([&] { return ran; }));
  EXPECT_TRUE(onMain);
  worker.join();
}

TEST(Awaited, ContinuationIsDroppedWithItsContextAndFailuresReachOnFailed) {
  bool ran = false;
  QFuture<void> pending;
  std::function<void()> finish;
  {
    QObject context;
    pending = futureFromCompletion([&](std::function<void()> done) { finish = done; }).then(&context, [&] { ran = true; });
  }
  // Completes the future after its context was destroyed; processing events then gives a wrongly
  // queued continuation its chance to run.
  finish();
  QCoreApplication::processEvents();
  EXPECT_FALSE(ran);

  QObject context;
  std::string message;
  // The exception skips the then() step and reaches the handler whose parameter type matches it.
  failedFuture(std::make_exception_ptr(std::runtime_error("disk full")))
      .then(&context, [&] { ran = true; })
      .onFailed(&context, [&](const std::runtime_error& e) { message = e.what(); });
  EXPECT_TRUE(spinUntil([&] { return !message.empty(); }));
  EXPECT_EQ(message, "disk full");
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace pelorin
