#pragma once
// Awaited chains, the one way the program sequences asynchronous work.
//
// A step that finishes later returns a QFuture<T>. The next step is attached
// with QFuture::then(context, fn), where context is a QObject that lives on
// the main thread: fn then runs on the main queue (the Qt event loop), and
// it is dropped if context is destroyed first. Work that must stay off the
// main thread runs on the media layer's own threads (asset writer, reader)
// or a worker, and is turned into a future with futureFromCompletion().
// Errors travel as exceptions inside the future (QFuture::onFailed).
//
//   futureFromCompletion([&](auto done) { writer.finishWriting(done); })
//       .then(this, [this] { onFinished(); });
#include <QFuture>
#include <QPromise>
#include <exception>
#include <functional>
#include <memory>

namespace pelorin {

// Adapts a completion-callback API: start(done) begins the work and calls
// done() once, from any thread, when it is over.
template <class Start>
QFuture<void> futureFromCompletion(Start start) {
  auto promise = std::make_shared<QPromise<void>>();
  QFuture<void> future = promise->future();
  promise->start();
  start(std::function<void()>([promise] { promise->finish(); }));
  return future;
}

// A future already failed with `error`.
template <class T = void>
QFuture<T> failedFuture(std::exception_ptr error) {
  QPromise<T> promise;
  QFuture<T> future = promise.future();
  promise.start();
  promise.setException(error);
  promise.finish();
  return future;
}

}  // namespace pelorin
