#pragma once
// The HAL output unit on a simulated hardware device: once started, it calls
// its render callback on a paced real-time activity of the audio clock, once
// per device buffer period (the device's buffer size at its nominal rate,
// off by the device's clock error), and hands the rendered frames to the
// device's sink. The callback is asked for the period's length in the
// client's format: at a client rate other than the device's, the count
// follows the client rate the way the unit's converter would.
//
// Control calls come from one thread (the main queue). The callback runs on
// the activity's thread with no lock of the unit held. stop() is
// synchronous: no callback runs once it has returned.
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "AudioClock.h"
#include "AudioTypes.h"

namespace pelorin::sim {

class AudioSystem;
class HardwareDevice;

class OutputUnit {
 public:
  using RenderProc = Status (*)(void* refCon, std::uint32_t* actionFlags, const AudioTimeStamp* timeStamp,
                                std::uint32_t bus, std::uint32_t frames, AudioBufferList* data);
  struct RenderCallback {
    RenderProc proc = nullptr;
    void* refCon = nullptr;
  };

  // A control call made while the unit runs that needs it stopped.
  static constexpr Status kCannotDoInCurrentContext = -10863;

  explicit OutputUnit(AudioSystem& system);
  ~OutputUnit();
  OutputUnit(const OutputUnit&) = delete;
  OutputUnit& operator=(const OutputUnit&) = delete;

  // Global scope, element 0. kBadDevice for an id that is not an output
  // device of the simulated hardware.
  Status setCurrentDevice(AudioObjectID device);
  AudioObjectID currentDevice() const;
  // The client format, on the input scope of element 0: packed interleaved
  // 32-bit float, 1 to 8 channels.
  Status setStreamFormat(FourCC scope, std::uint32_t element, const StreamFormat& format);
  Status setRenderCallback(FourCC scope, std::uint32_t element, RenderCallback callback);
  // The device's buffer frame size (global scope, element 0).
  Status getBufferFrameSize(FourCC scope, std::uint32_t element, std::uint32_t& frames) const;

  Status initialize();
  Status uninitialize();
  Status start();
  Status stop();
  bool isInitialized() const;
  bool isRunning() const;

 private:
  HostTime cycle(HostTime now) noexcept;
  std::shared_ptr<HardwareDevice> resolveDevice() const;

  AudioSystem& system_;
  mutable std::mutex mutex_;
  AudioObjectID currentDevice_ = kUnknownObject;
  StreamFormat format_ = StreamFormat::interleavedFloat(48000.0, 2);
  RenderCallback callback_;
  bool initialized_ = false;
  std::unique_ptr<PacedActivity> activity_;

  // Fixed while running; touched by the activity only.
  std::shared_ptr<HardwareDevice> device_;
  std::vector<float> buffer_;
  std::uint32_t maxFrames_ = 0;
  AudioBufferList list_;
  double frameCarry_ = 0;
  double sampleTime_ = 0;
  double nextDue_ = 0;
};

}  // namespace pelorin::sim
