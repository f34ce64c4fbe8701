#pragma once
// A clock for the simulated audio system whose paced threads can be held
// back on request, as a loaded machine holds back the renderer.
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "clock/AudioClock.h"

namespace pelorin::testing {

// The real clock, whose activities of one name sleep once for a while at
// their next cycle when asked: the cycle then sees how late it woke.
class HoldingClock : public sim::AudioClock {
 public:
  sim::HostTime now() const override { return sim::RealAudioClock::shared().now(); }
  std::unique_ptr<sim::PacedActivity> startPaced(std::string name, sim::HostTime firstWake, Cycle cycle) override {
    return sim::RealAudioClock::shared().startPaced(name, firstWake, [this, name, cycle](sim::HostTime now) {
      std::chrono::nanoseconds hold{0};
      {
        std::lock_guard lock(mutex_);
        if (auto it = holds_.find(name); it != holds_.end()) hold = std::exchange(it->second, {});
      }
      if (hold.count() > 0) {
        std::this_thread::sleep_for(hold);
        now = this->now();
      }
      return cycle(now);
    });
  }
  // The next cycle of `name` starts `hold` late.
  void holdBack(const std::string& name, std::chrono::nanoseconds hold) {
    std::lock_guard lock(mutex_);
    holds_[name] = hold;
  }

 private:
  std::mutex mutex_;
  std::map<std::string, std::chrono::nanoseconds> holds_;
};

}  // namespace pelorin::testing
