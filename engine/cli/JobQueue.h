#pragma once
// Runs the server's jobs on at most a fixed number of threads at once; the
// others wait, in the order they came, while their records say "queued".
// A separation holds the whole song several times over, so an unbounded
// number of simultaneous jobs would only trade memory for nothing: the
// inference itself runs one at a time anyway.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

namespace veltrum::cli {

class JobQueue {
 public:
  using Task = std::function<void()>;
  // Called with a task that could not be given a thread (the system refused
  // one and no worker was left to take it).
  using Refused = std::function<void(const std::string& reason)>;

  // `limit` 0 means one per processor core.
  explicit JobQueue(std::size_t limit = 0);
  // Waits for the running and waiting tasks to finish.
  ~JobQueue();
  JobQueue(const JobQueue&) = delete;
  JobQueue& operator=(const JobQueue&) = delete;

  std::size_t limit() const { return limit_; }

  // Queues the task and returns at once; it runs on a worker thread once
  // every task queued before it has started and a worker is free. Workers are
  // started as needed and end when the queue is empty. `refused` runs
  // instead of the task when no thread can be had for it.
  void push(Task task, Refused refused);

 private:
  struct Entry {
    Task task;
    Refused refused;
  };
  void work();

  std::size_t limit_;
  std::mutex lock_;
  std::deque<Entry> waiting_;
  std::size_t workers_ = 0;
  std::condition_variable idle_;
};

}  // namespace veltrum::cli
