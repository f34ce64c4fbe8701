#pragma once
// The paced I/O of one plug-in device while it has clients. Each cycle asks
// the driver for its zero time stamp and, once per new period, runs will-do,
// begin, read-input (when a client consumes input; what it returns goes to
// every consuming client), write-mix (the sum of every producing client),
// end; then it sleeps until just after the next period boundary.
//
// A cycle that wakes periods late (the machine held the thread back) runs
// the periods it missed first, up to kMaxCatchUpPeriods of them, so that
// what the clients play keeps pace with the device's clock instead of
// falling behind for good; a longer absence is dropped. Each such late wake
// is logged with how late it was.
//
// The client list is replaced whole: the I/O cycle reads one snapshot per
// cycle without a lock, and a replaced snapshot is freed only after the cycle
// that may still use it has ended.
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "AudioClock.h"
#include "IOClient.h"
#include "PluginInterface.h"
#include "log/Logger.h"

namespace pelorin::sim {

class DeviceIOLoop {
 public:
  static constexpr std::uint32_t kMaxFrames = 8192;
  static constexpr int kMaxCatchUpPeriods = 16;

  DeviceIOLoop(plugin::DriverRef driver, plugin::ObjectID device, AudioClock& clock);
  ~DeviceIOLoop();

  // Replaces the clients; when it returns, a removed client is not called again.
  void setClients(const std::vector<std::shared_ptr<IOClient>>& clients);
  bool running() const { return activity_ != nullptr; }
  void start();
  void stop();  // returns after the last cycle

  // True on a thread while it runs an I/O cycle of any device.
  static bool onIOThread();

 private:
  struct Snapshot {
    std::vector<std::shared_ptr<IOClient>> producers;
    std::vector<std::shared_ptr<IOClient>> consumers;
  };

  HostTime cycle(HostTime now);
  void runOperations(double sampleTime, HostTime hostTime, std::uint32_t frames, double rate);
  void readInput(const Snapshot& clients, const plugin::IOCycleInfo& info, const IOCycle& cycle);
  void writeMix(const Snapshot& clients, const plugin::IOCycleInfo& info, const IOCycle& cycle);
  template <typename T>
  T deviceValue(plugin::PropertySelector selector, plugin::PropertyScope scope, T fallback) const;

  const log::Logger log_;
  plugin::DriverRef driver_;
  plugin::ObjectID device_;
  plugin::ObjectID inputStream_ = plugin::kUnknownObject;
  plugin::ObjectID outputStream_ = plugin::kUnknownObject;
  AudioClock& clock_;
  std::unique_ptr<PacedActivity> activity_;

  std::atomic<Snapshot*> snapshot_;
  std::atomic<std::uint64_t> cycleEpoch_{0};  // odd while a cycle runs

  // I/O thread only
  bool askWillDo_ = true;
  bool willRead_ = false;
  bool willWrite_ = false;
  double lastSampleTime_ = -1;
  std::uint64_t lastSeed_ = 0;
  std::uint64_t cycleCounter_ = 0;
  std::vector<float> input_;
  std::vector<float> mix_;
  std::vector<float> scratch_;
};

}  // namespace pelorin::sim
