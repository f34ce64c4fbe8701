/*
 * Owns one PipeWire thread loop and passes locking, signalling and timed waiting on to it. The
 * library is initialised before the loop is made, and the thread is stopped before the loop is
 * destroyed.
 */
#include "ThreadLoop.h"

#include <pipewire/thread-loop.h>

#include <ctime>

#include "PipeWire.h"

namespace pelorin::pipewire {

ThreadLoop::ThreadLoop(const std::string& name) {
  ensureInitialized();
  loop_ = pw_thread_loop_new(name.c_str(), nullptr);
}

ThreadLoop::~ThreadLoop() {
  stop();
  if (loop_) pw_thread_loop_destroy(loop_);
}

bool ThreadLoop::start() {
  if (!loop_) return false;
  // Starting a running loop is a no-op that returns true; a failed start may be tried again.
  if (!running_) running_ = pw_thread_loop_start(loop_) == 0;
  return running_;
}

void ThreadLoop::stop() {
  if (loop_ && running_) pw_thread_loop_stop(loop_);
  running_ = false;
}

bool ThreadLoop::inThread() const { return loop_ && pw_thread_loop_in_thread(loop_); }

void ThreadLoop::lock() { pw_thread_loop_lock(loop_); }
void ThreadLoop::unlock() { pw_thread_loop_unlock(loop_); }
void ThreadLoop::signal() { pw_thread_loop_signal(loop_, false); }

bool ThreadLoop::waitFor(double seconds) {
  timespec deadline{};
  // Turns the relative time into an absolute deadline: 0.5 seconds becomes 500000000 nanoseconds
  // from now.
  pw_thread_loop_get_time(loop_, &deadline, static_cast<int64_t>(seconds * 1e9));
  return pw_thread_loop_timed_wait_full(loop_, &deadline) == 0;
}

pw_loop* ThreadLoop::loop() const { return pw_thread_loop_get_loop(loop_); }

}  // namespace pelorin::pipewire
