#pragma once
// Host time and paced threads for the simulated audio system. Every paced
// activity (the plug-in host's I/O cycle, an output or input unit) takes its
// time from one AudioClock. RealAudioClock runs each activity on its own
// thread with real sleeps; ManualAudioClock runs them on the thread that
// advances virtual time, so tests are exact and fast.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace pelorin::sim {

// Nanoseconds on the monotonic clock: one host tick is one nanosecond.
using HostTime = std::uint64_t;
inline constexpr HostTime kHostTicksPerSecond = 1'000'000'000;

class PacedActivity {
 public:
  virtual ~PacedActivity() = default;
  // Returns only after the last cycle has returned; no cycle starts after it.
  // Safe to call more than once, and from inside the activity's own cycle
  // (then it returns at once and no further cycle runs).
  virtual void stop() = 0;
  // As stop(), but waits at most `limit` for a cycle in progress: true once
  // no cycle runs. False when the cycle has not returned by then (a
  // callback that never returns): no further cycle starts, and the cycle
  // is let go where it is. Whatever it uses must then stay alive for as
  // long as it may still run: returned() tells when it has come back.
  virtual bool stopWithin(std::chrono::nanoseconds limit) = 0;
  // Whether no cycle of the activity runs any more (after a stop).
  virtual bool returned() const = 0;
};

class AudioClock {
 public:
  // Called with the current host time; returns the absolute host time of the
  // next call. It runs with no lock of the clock held.
  using Cycle = std::function<HostTime(HostTime now)>;

  virtual ~AudioClock() = default;
  virtual HostTime now() const = 0;
  // Starts calling `cycle`, first at `firstWake`. The handle's destructor stops it.
  virtual std::unique_ptr<PacedActivity> startPaced(std::string name, HostTime firstWake, Cycle cycle) = 0;
};

// The monotonic clock, with one thread per activity.
class RealAudioClock : public AudioClock {
 public:
  HostTime now() const override;
  std::unique_ptr<PacedActivity> startPaced(std::string name, HostTime firstWake, Cycle cycle) override;

  // The process-wide instance the program uses.
  static RealAudioClock& shared();
  // Threads of activities whose cycle did not return within stopWithin()'s
  // limit and still has not: what they use must not be freed, so a program
  // ending with any ends without tearing itself down.
  static std::size_t threadsLetGo();
};

// Virtual time: nothing runs until advance(). Activities due at the same time
// run in the order they were started.
class ManualAudioClock : public AudioClock {
 public:
  explicit ManualAudioClock(HostTime start = kHostTicksPerSecond);
  ~ManualAudioClock() override;

  HostTime now() const override;
  std::unique_ptr<PacedActivity> startPaced(std::string name, HostTime firstWake, Cycle cycle) override;

  // Moves time forward, running every cycle that falls due on the way with
  // now() equal to its due time. Returns the number of cycles run.
  std::size_t advance(HostTime delta);
  std::size_t advanceTo(HostTime time);
  std::size_t activityCount() const;

  // A thread the machine holds back: every cycle of the activities started
  // under `name` that falls due before `until` runs at `until` instead, as
  // a thread woken late would. Later cycles are not affected.
  void holdBack(const std::string& name, HostTime until);

 private:
  struct State;
  class Activity;
  std::shared_ptr<State> state_;
};

}  // namespace pelorin::sim
