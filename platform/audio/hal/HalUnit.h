#pragma once
// What the simulated HAL units for output and for input share: the current
// device in the unit's direction (or the default device of that direction),
// the client format, the callback, initialisation, and the paced real-time
// activity that runs one block per device buffer period (the device's buffer
// size at its nominal rate, off by the device's clock error). A block holds
// the period's length in the client's format: at a client rate other than
// the device's, the count follows the client rate the way the unit's
// converter would.
//
// A unit that reaches plug-in devices (the output unit) also plays to the
// device of a loaded driver: there it does not pace itself but joins the
// device's I/O as a client (see PluginDeviceFeed), the way an application
// playing to that device does.
//
// Control calls come from one thread (the main queue). The activity runs
// with no lock of the unit held; stop() is synchronous: no block runs once
// it has returned. A derived unit calls stop() first in its destructor.
//
// A callback that never returns (an effect unit hung inside its render)
// must not hold its stopper for ever. On the paced thread, stop() waits at
// most kStopWait for the block in progress; when the block has not returned
// by then, stop() returns kBlockDidNotReturn and lets the thread go inside
// that block. No further block starts, and the unit stays stopped for good:
// the control calls that would change what the block uses answer
// kCannotDoInCurrentContext, initialize() and start() kBlockDidNotReturn.
// The block may still come back at any time and then finishes its work
// with the unit, its callback and what the callback uses, so their owner
// keeps them all alive while blockReturned() is false; a program ending
// meanwhile ends without freeing them (RealAudioClock::threadsLetGo()).
// A server's stream is waited for the same bounded time and let go alike
// (AudioSystem::blocksLetGo() counts both kinds); a plug-in device's I/O
// still waits for its cycle in progress.
//
// A thread woken late by whole periods skips them, as a real device's
// clock runs on: the next block is the one for now, its time stamp jumps
// ahead, and the skipped periods are counted and logged.
//
// On a device of a real audio server the unit has no thread of its own: it
// opens a stream on the server for that device only, and the server's data
// thread hands it each cycle's buffer (runStreamBlock).
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "AudioClock.h"
#include "AudioTypes.h"
#include "PluginHost.h"
#include "ServerDevice.h"
#include "log/Logger.h"

namespace pelorin::sim {

class AudioSystem;
class HardwareDevice;

class HalUnit {
 public:
  using CallbackProc = Status (*)(void* refCon, std::uint32_t* actionFlags, const AudioTimeStamp* timeStamp,
                                  std::uint32_t bus, std::uint32_t frames, AudioBufferList* data);
  struct Callback {
    CallbackProc proc = nullptr;
    void* refCon = nullptr;
  };

  // A control call made while the unit runs that needs it stopped.
  static constexpr Status kCannotDoInCurrentContext = -10863;
  // stop() let the unit's thread go inside a block that did not return.
  static constexpr Status kBlockDidNotReturn = -66681;
  // How long stop() waits for the block in progress.
  static constexpr std::chrono::milliseconds kStopWait{1000};

  HalUnit(const HalUnit&) = delete;
  HalUnit& operator=(const HalUnit&) = delete;
  virtual ~HalUnit();

  // Global scope, element 0. kBadDevice for an id that is not a device of
  // the simulated hardware in the unit's direction (nor, for a unit that
  // reaches plug-in devices, a plug-in device with streams in it).
  Status setCurrentDevice(AudioObjectID device);
  AudioObjectID currentDevice() const;

  Status initialize();
  Status uninitialize();
  Status start();
  Status stop();
  bool isInitialized() const;
  bool isRunning() const;
  // Whether stop() let the unit's thread go inside a block.
  bool blockLetGo() const;
  // Whether no block of the unit runs: always, but after a block let go,
  // only once it has come back.
  bool blockReturned() const;
  // Device periods that passed while the unit's thread was held back, since
  // the unit was created; their blocks were never rendered.
  std::uint64_t missedPeriods() const { return missedPeriods_.load(std::memory_order_relaxed); }

 protected:
  // `direction` is scope::kOutput or scope::kInput.
  HalUnit(AudioSystem& system, FourCC direction, StreamFormat format, const char* activityName);

  // Under the unit's lock, for the derived unit's own setters.
  Status storeFormat(const StreamFormat& format);
  Status storeCallback(Callback callback);
  std::unique_lock<std::mutex> lock() const { return std::unique_lock(mutex_); }
  bool initializedLocked() const { return initialized_; }

  // Under the lock: whether the configuration allows initialising, and the
  // buffers for blocks of up to `maxFrames` frames in `format`.
  virtual Status checkConfiguration() const { return 0; }
  virtual void allocate(std::uint32_t maxFrames, const StreamFormat& format) = 0;
  // Under the lock, with device() set, before the first block.
  virtual void willStart() {}
  // Whether the unit plays to plug-in devices too (the default: no).
  virtual bool reachesPluginDevices() const { return false; }
  // Under the lock, on start() on a plug-in device: the client that joins
  // the device's I/O, in the unit's format with its callback.
  virtual std::shared_ptr<IOClient> makePluginClient() { return nullptr; }
  // One period's block on the activity's thread.
  virtual void runBlock(HostTime now, std::uint32_t frames) noexcept = 0;
  // A block of a server's stream, on the server's data thread: `interleaved`
  // holds `frames` frames (at most the unit's block size) in the unit's
  // format, to fill (output) or to hand on (input).
  virtual void runStreamBlock(float* interleaved, std::uint32_t frames, HostTime now) noexcept = 0;

  // Under the lock: the current device, or the default one of the direction.
  std::shared_ptr<HardwareDevice> resolveDevice() const;
  // Under the lock, when the device is not hardware: the plug-in device it
  // is (its driver and the driver's own id for it), for a unit that makes
  // plug-in clients.
  std::optional<std::pair<DriverId, plugin::ObjectID>> resolvePluginDevice() const;
  AudioObjectID targetId() const;
  AudioSystem& system() const { return system_; }
  // Fixed while running: for willStart() and runBlock().
  HardwareDevice& device() const { return *device_; }
  const StreamFormat& format() const { return format_; }
  const Callback& callback() const { return callback_; }
  double sampleTime() const { return sampleTime_; }

 private:
  bool inDirection(const HardwareDevice& device) const;
  bool isPluginDeviceInDirection(AudioObjectID device) const;
  bool runningLocked() const { return activity_ != nullptr || pluginClient_.has_value() || stream_ != nullptr; }
  // Running, or let go inside a block: what the block uses stays as it is.
  bool busyLocked() const { return runningLocked() || letGo_ != nullptr || letGoStream_ != nullptr; }
  Status startOnPluginDevice();
  Status startOnServer(ServerDevice& server, std::uint32_t periodFrames);
  Status startOnPublishedDevice();
  HostTime cycle(HostTime now) noexcept;
  static void streamCycle(void* unit, float* interleaved, std::uint32_t frames, HostTime now) noexcept;

  AudioSystem& system_;
  const FourCC direction_;
  const char* const activityName_;
  const log::Logger log_;
  mutable std::mutex mutex_;
  AudioObjectID currentDevice_ = kUnknownObject;
  StreamFormat format_;
  Callback callback_;
  bool initialized_ = false;
  std::unique_ptr<PacedActivity> activity_;
  std::unique_ptr<PacedActivity> letGo_;    // stopped with a block that did not return
  std::unique_ptr<UnitStream> letGoStream_; // the same, on a server's stream
  std::optional<IOClientId> pluginClient_;  // while playing to a plug-in device
  std::unique_ptr<UnitStream> stream_;      // while running on a server's device

  // Fixed while running; touched by the activity only. Null while playing
  // to a plug-in device.
  std::shared_ptr<HardwareDevice> device_;
  std::uint32_t maxFrames_ = 0;
  double frameCarry_ = 0;
  double sampleTime_ = 0;
  double nextDue_ = 0;
  std::atomic<std::uint64_t> missedPeriods_{0};
};

}  // namespace pelorin::sim
