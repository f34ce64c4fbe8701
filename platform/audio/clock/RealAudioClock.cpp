#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "AudioClock.h"

namespace pelorin::sim {
namespace {

// Threads let go with a cycle that had not returned, until it does.
std::atomic<std::size_t> letGoCount{0};

class ThreadActivity : public PacedActivity {
 public:
  ThreadActivity(std::string name, HostTime firstWake, AudioClock::Cycle cycle)
      : state_(std::make_shared<State>(std::move(cycle))),
        thread_([state = state_, name = std::move(name), firstWake] { run(*state, name, firstWake); }) {}

  ~ThreadActivity() override { stop(); }

  void stop() override { stopWithin(std::chrono::nanoseconds::max()); }

  bool stopWithin(std::chrono::nanoseconds limit) override {
    std::unique_lock lock(state_->mutex);
    state_->stopping = true;
    state_->wake.notify_all();
    if (std::this_thread::get_id() == state_->runner) return true;  // stopping from inside a cycle
    // A cycle let go earlier is not waited for again.
    if (!state_->letGo) {
      const auto outOfCycle = [&] { return !state_->inCycle; };
      if (limit == std::chrono::nanoseconds::max()) {
        state_->idle.wait(lock, outOfCycle);
      } else if (!state_->idle.wait_for(lock, limit, outOfCycle)) {
        // The thread keeps the state it runs with; it ends on its own if
        // the cycle ever returns.
        state_->letGo = true;
        letGoCount.fetch_add(1);
      }
    }
    const bool running = state_->inCycle;
    lock.unlock();
    std::lock_guard join(joinMutex_);
    if (thread_.joinable()) {
      if (running) {
        thread_.detach();
      } else {
        thread_.join();
      }
    }
    return !running;
  }

  bool returned() const override {
    std::lock_guard lock(state_->mutex);
    return state_->stopping && !state_->inCycle;
  }

 private:
  struct State {
    explicit State(AudioClock::Cycle c) : cycle(std::move(c)) {}
    AudioClock::Cycle cycle;
    std::mutex mutex;
    std::condition_variable wake;      // the thread: stopping
    std::condition_variable idle;      // the stopper: the cycle in progress returned
    std::thread::id runner;
    bool stopping = false;
    bool inCycle = false;
    bool letGo = false;
  };

  static void run(State& state, const std::string& name, HostTime wakeAt) {
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
    // Real-time priority when the system grants it; ordinary scheduling otherwise.
    sched_param param{};
    param.sched_priority = 40;
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
    std::unique_lock lock(state.mutex);
    state.runner = std::this_thread::get_id();
    for (;;) {
      const auto deadline = std::chrono::steady_clock::time_point(std::chrono::nanoseconds(wakeAt));
      state.wake.wait_until(lock, deadline, [&] { return state.stopping; });
      if (state.stopping) return;
      state.inCycle = true;
      lock.unlock();
      wakeAt = state.cycle(RealAudioClock::shared().now());
      lock.lock();
      state.inCycle = false;
      if (state.letGo) letGoCount.fetch_sub(1);
      state.idle.notify_all();
    }
  }

  std::shared_ptr<State> state_;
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

std::size_t RealAudioClock::threadsLetGo() { return letGoCount.load(); }

}  // namespace pelorin::sim
