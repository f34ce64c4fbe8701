#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>

#include "AudioClock.h"

namespace pelorin::sim {

struct ManualAudioClock::State {
  struct Entry {
    Cycle cycle;
    std::string name;
  };
  mutable std::mutex mutex;
  std::condition_variable idle;
  HostTime now = 0;
  std::uint64_t nextId = 1;
  std::map<std::uint64_t, Entry> entries;                              // by id
  std::map<std::tuple<HostTime, std::uint64_t>, std::uint64_t> due;   // (due, id) -> id
  std::map<std::string, HostTime> heldUntil;                          // by activity name
  std::map<std::uint64_t, std::thread::id> cycling;                   // id -> the thread running its cycle
};

class ManualAudioClock::Activity : public PacedActivity {
 public:
  Activity(std::shared_ptr<State> state, std::uint64_t id) : state_(std::move(state)), id_(id) {}
  ~Activity() override { stop(); }

  void stop() override { stopWithin(std::chrono::nanoseconds::max()); }

  // A cycle still running at the limit is let go: the advancing thread finds
  // the activity gone when it returns, and runs it no more.
  bool stopWithin(std::chrono::nanoseconds limit) override {
    std::unique_lock lock(state_->mutex);
    const auto outOfCycle = [&] { return !state_->cycling.count(id_); };
    if (!state_->entries.count(id_)) return outOfCycle();  // stopped before: a cycle let go is not waited for again
    const auto cycle = state_->cycling.find(id_);
    const bool fromOwnCycle = cycle != state_->cycling.end() && cycle->second == std::this_thread::get_id();
    bool idle = true;
    if (!fromOwnCycle) {
      if (limit == std::chrono::nanoseconds::max()) {
        state_->idle.wait(lock, outOfCycle);
      } else {
        idle = state_->idle.wait_for(lock, limit, outOfCycle);
      }
    }
    std::erase_if(state_->due, [&](const auto& kv) { return kv.second == id_; });
    state_->entries.erase(id_);
    return idle;
  }

  bool returned() const override {
    std::lock_guard lock(state_->mutex);
    return !state_->entries.count(id_) && !state_->cycling.count(id_);
  }

 private:
  std::shared_ptr<State> state_;
  std::uint64_t id_;
};

ManualAudioClock::ManualAudioClock(HostTime start) : state_(std::make_shared<State>()) { state_->now = start; }

ManualAudioClock::~ManualAudioClock() = default;

HostTime ManualAudioClock::now() const {
  std::lock_guard lock(state_->mutex);
  return state_->now;
}

std::size_t ManualAudioClock::activityCount() const {
  std::lock_guard lock(state_->mutex);
  return state_->entries.size();
}

std::unique_ptr<PacedActivity> ManualAudioClock::startPaced(std::string name, HostTime firstWake, Cycle cycle) {
  std::lock_guard lock(state_->mutex);
  const std::uint64_t id = state_->nextId++;
  state_->entries[id] = State::Entry{std::move(cycle), std::move(name)};
  state_->due.emplace(std::make_tuple(firstWake, id), id);
  return std::make_unique<Activity>(state_, id);
}

void ManualAudioClock::holdBack(const std::string& name, HostTime until) {
  std::lock_guard lock(state_->mutex);
  HostTime& held = state_->heldUntil[name];
  held = std::max(held, until);
}

std::size_t ManualAudioClock::advance(HostTime delta) { return advanceTo(now() + delta); }

std::size_t ManualAudioClock::advanceTo(HostTime target) {
  std::size_t count = 0;
  for (;;) {
    std::unique_lock lock(state_->mutex);
    if (state_->due.empty() || std::get<0>(state_->due.begin()->first) > target) {
      if (state_->now < target) state_->now = target;
      return count;
    }
    const auto first = state_->due.begin();
    const auto [when, id] = first->first;
    state_->due.erase(first);
    State::Entry& entry = state_->entries.at(id);
    const auto held = state_->heldUntil.find(entry.name);
    if (held != state_->heldUntil.end() && when < held->second) {
      state_->due.emplace(std::make_tuple(held->second, id), id);  // wakes late
      continue;
    }
    if (when > state_->now) state_->now = when;
    state_->cycling[id] = std::this_thread::get_id();
    Cycle cycle = entry.cycle;  // the entry may be erased while the cycle runs
    const HostTime at = state_->now;
    lock.unlock();

    const HostTime next = cycle(at);
    ++count;

    lock.lock();
    state_->cycling.erase(id);
    auto it = state_->entries.find(id);
    if (it != state_->entries.end()) {
      // A cycle that asks for a time not after its own runs again one tick
      // later: time never stands still or goes backwards.
      state_->due.emplace(std::make_tuple(std::max(next, at + 1), id), id);
    }
    state_->idle.notify_all();
  }
}

}  // namespace pelorin::sim
