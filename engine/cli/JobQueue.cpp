#include "JobQueue.h"

#include <malloc.h>

#include <algorithm>
#include <string>
#include <system_error>
#include <thread>

namespace veltrum::cli {

JobQueue::JobQueue(std::size_t limit)
    : limit_(limit != 0 ? limit : std::max<std::size_t>(1, std::thread::hardware_concurrency())) {}

JobQueue::~JobQueue() {
  std::unique_lock hold(lock_);
  idle_.wait(hold, [this] { return workers_ == 0; });
}

void JobQueue::push(Task task, Refused refused) {
  std::unique_lock hold(lock_);
  waiting_.push_back({std::move(task), std::move(refused)});
  if (workers_ >= limit_) return;
  ++workers_;
  try {
    std::thread([this] { work(); }).detach();
  } catch (const std::system_error& e) {
    --workers_;
    // A running worker will get to the task; without one, nobody would.
    if (workers_ > 0) return;
    Entry entry = std::move(waiting_.back());
    waiting_.pop_back();
    hold.unlock();
    entry.refused(std::string("could not start the job: ") + e.what());
  }
}

void JobQueue::work() {
  for (;;) {
    Entry entry;
    {
      std::lock_guard hold(lock_);
      if (waiting_.empty()) {
        if (--workers_ == 0) idle_.notify_all();
        return;
      }
      entry = std::move(waiting_.front());
      waiting_.pop_front();
    }
    entry.task();
    entry = {};
    // A job frees several song-sized buffers; give the pages back to the
    // system rather than keep them for a next job that may never come.
    // Sanitizer builds bring their own allocator, which glibc cannot trim.
#if !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)
    malloc_trim(0);
#endif
  }
}

}  // namespace veltrum::cli
