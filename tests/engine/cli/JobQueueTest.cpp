// The job queue: how many jobs run at once, and in which order.
#include "JobQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace veltrum::cli {
namespace {

TEST(JobQueue, RunsAtMostItsLimitAtOnceAndStartsTheRestInOrder) {
  constexpr int kJobs = 7;
  std::mutex lock;
  std::condition_variable changed;
  std::vector<int> started;
  int running = 0, most = 0, finished = 0;
  bool release = false;
  {
    JobQueue queue(2);
    EXPECT_EQ(queue.limit(), 2u);
    for (int n = 0; n < kJobs; ++n) {
      queue.push(
          [&, n] {
            std::unique_lock hold(lock);
            started.push_back(n);
            most = std::max(most, ++running);
            changed.notify_all();
            changed.wait(hold, [&] { return release; });
            --running;
            ++finished;
          },
          [](const std::string&) { FAIL() << "no thread"; });
    }
    {
      std::unique_lock hold(lock);
      // Two start; the others wait while those two are held.
      ASSERT_TRUE(changed.wait_for(hold, std::chrono::seconds(10), [&] { return started.size() == 2; }));
      EXPECT_FALSE(changed.wait_for(hold, std::chrono::milliseconds(100), [&] { return started.size() > 2; }));
      release = true;
      changed.notify_all();
    }
  }  // the queue waits for its jobs
  EXPECT_EQ(finished, kJobs);
  EXPECT_EQ(most, 2);
  // The two held jobs were the first two queued; every job ran once. (With
  // two workers the later order depends on which worker the system runs
  // first; the next test pins the order with one.)
  ASSERT_EQ(started.size(), static_cast<std::size_t>(kJobs));
  EXPECT_EQ(std::min(started[0], started[1]), 0);
  EXPECT_EQ(std::max(started[0], started[1]), 1);
  std::vector<int> sorted = started;
  std::sort(sorted.begin(), sorted.end());
  for (int n = 0; n < kJobs; ++n) EXPECT_EQ(sorted[n], n);
}

TEST(JobQueue, OneWorkerStartsTheJobsInTheOrderTheyCame) {
  std::mutex lock;
  std::vector<int> started;
  {
    JobQueue queue(1);
    for (int n = 0; n < 6; ++n) {
      queue.push(
          [&, n] {
            std::lock_guard hold(lock);
            started.push_back(n);
          },
          [](const std::string&) { FAIL() << "no thread"; });
    }
  }  // the queue waits for its jobs
  EXPECT_EQ(started, (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

TEST(JobQueue, DefaultsToOneJobPerCore) {
  JobQueue queue;
  EXPECT_EQ(queue.limit(), std::max(1u, std::thread::hardware_concurrency()));
}

}  // namespace
}  // namespace veltrum::cli
