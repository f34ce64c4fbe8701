#pragma once
// All of the driver's state: one driver, one device, for as long as the
// library is loaded. Every word that more than one server thread touches is
// atomic; stateLock guards the I/O start/stop bookkeeping and the rate.
#include <atomic>
#include <cstdint>
#include <mutex>

#include "DriverConstants.h"
#include "PelorinSharedRing.h"
#include "PluginInterface.h"

namespace pelorin::driver {

struct DriverState {
  // Device properties
  std::atomic<double> nominalSampleRate{kDefaultSampleRate};
  std::atomic<std::uint32_t> bufferFrameSize{kDefaultBufferFrameSize};
  std::atomic<bool> deviceShown{true};
  std::atomic<float> volumeScalar{1.0f};
  std::atomic<bool> deviceMuted{false};
  std::atomic<std::uint32_t> lastLatency{0};
  // The name is replaced and read under nameLock so that a reader never
  // retains a reference that is being released.
  std::mutex nameLock;
  cf::StringRef deviceName = nullptr;

  // Entry
  std::atomic<std::uint32_t> refCount{0};
  std::atomic<plugin::HostRef> host{nullptr};

  // Clock and I/O
  std::mutex stateLock;
  std::uint32_t ioClientCount = 0;  // under stateLock
  std::atomic<bool> ioRunning{false};
  std::atomic<double> hostTicksPerFrame{0.0};
  std::atomic<std::uint64_t> anchorHostTime{0};
  std::atomic<std::uint64_t> ztsSeed{1};
  std::atomic<std::int64_t> micReadPos{0};

  // Ring mappings (null when creation failed)
  std::atomic<ring::PelorinSharedAudio*> outputRing{nullptr};
  std::atomic<ring::PelorinSharedMic*> micRing{nullptr};
  // A ring file cut short under its mapping is logged once by the I/O
  // thread that notices, until StartIO maps it again.
  std::atomic<bool> outputRingBrokenLogged{false};
  std::atomic<bool> micRingBrokenLogged{false};

  // Log counters
  std::atomic<std::uint64_t> startIOCalls{0};
  std::atomic<std::uint64_t> timeStampRequests{0};
  std::atomic<std::uint64_t> willDoQueries{0};
  std::atomic<std::uint64_t> ioOperations{0};
  std::atomic<std::uint64_t> readOperations{0};
  std::atomic<std::uint64_t> writeOperations{0};
};

extern DriverState gState;

// Tells the host that properties of `object` changed (nothing without a host).
void notifyHost(plugin::ObjectID object, std::initializer_list<plugin::PropertyAddress> addresses);

}  // namespace pelorin::driver
