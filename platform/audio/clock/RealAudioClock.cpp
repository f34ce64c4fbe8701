#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "AudioClock.h"

namespace pelorin::sim {
namespace {

class ThreadActivity : public PacedActivity {
 public:
  ThreadActivity(std::string name, HostTime firstWake, AudioClock::Cycle cycle)
      : cycle_(std::move(cycle)), thread_([this, name = std::move(name), firstWake] { run(name, firstWake); }) {}

  ~ThreadActivity() override { stop(); }

  void stop() override {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    if (std::this_thread::get_id() == thread_.get_id()) return;  // stopping from inside a cycle
    std::lock_guard join(joinMutex_);
    if (thread_.joinable()) thread_.join();
  }

 private:
  void run(const std::string& name, HostTime wakeAt) {
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
    // Real-time priority when the system grants it; ordinary scheduling otherwise.
    sched_param param{};
    param.sched_priority = 40;
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
    for (;;) {
      {
        std::unique_lock lock(mutex_);
        const auto deadline = std::chrono::steady_clock::time_point(std::chrono::nanoseconds(wakeAt));
        wake_.wait_until(lock, deadline, [&] { return stopping_; });
        if (stopping_) return;
      }
      wakeAt = cycle_(RealAudioClock::shared().now());
    }
  }

  AudioClock::Cycle cycle_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::mutex joinMutex_;
  std::thread thread_;  // last: starts after the members above exist
};

}  // namespace

HostTime RealAudioClock::now() const {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<HostTime>(ts.tv_sec) * kHostTicksPerSecond + static_cast<HostTime>(ts.tv_nsec);
}

std::unique_ptr<PacedActivity> RealAudioClock::startPaced(std::string name, HostTime firstWake, Cycle cycle) {
  return std::make_unique<ThreadActivity>(std::move(name), firstWake, std::move(cycle));
}

RealAudioClock& RealAudioClock::shared() {
  static RealAudioClock clock;
  return clock;
}

}  // namespace pelorin::sim
