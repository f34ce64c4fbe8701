#pragma once
// The HAL unit used for input, on a simulated hardware device with input
// channels: once started, it calls its input callback on a paced real-time
// activity of the audio clock, once per device buffer period, with the
// period's frames of what the device hears (its configured source: a tone,
// a WAV file played once, or silence). Inside the callback render() copies
// those frames into the caller's buffer in the client format.
//
// Like the platform's unit it starts with input off and output on: a client
// enables input (input scope, element 1) and disables output (output scope,
// element 0) before initialising. The client format sits on the output
// scope of element 1. The unit does not resample: at a client rate other
// than the device's it delivers the client rate's number of frames per
// period, generated at the client rate.
//
// render() fails while the system does not authorise audio capture, for more
// frames than the period holds, and outside the input callback.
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
#include "OutputUnit.h"

namespace pelorin::sim {

class AudioSystem;
class HardwareDevice;
class SimulatedPlayer;

class InputUnit {
 public:
  // Same shape as a render callback; the buffer list is always null.
  using InputProc = OutputUnit::RenderProc;
  struct InputCallback {
    InputProc proc = nullptr;
    void* refCon = nullptr;
  };

  static constexpr std::uint32_t kInputElement = 1;
  static constexpr std::uint32_t kOutputElement = 0;
  static constexpr Status kCannotDoInCurrentContext = OutputUnit::kCannotDoInCurrentContext;
  static constexpr Status kTooManyFramesToProcess = -10874;
  static constexpr Status kInvalidElement = -10877;
  static constexpr Status kUnauthorized = -66753;

  explicit InputUnit(AudioSystem& system);
  ~InputUnit();
  InputUnit(const InputUnit&) = delete;
  InputUnit& operator=(const InputUnit&) = delete;

  // Input scope element 1, or output scope element 0.
  Status setEnableIO(FourCC scope, std::uint32_t element, bool enabled);
  // Global scope, element 0. kBadDevice for an id that is not an input
  // device of the simulated hardware.
  Status setCurrentDevice(AudioObjectID device);
  AudioObjectID currentDevice() const;
  // Output scope, element 1: packed interleaved 32-bit float, 1 to 8 channels.
  Status setStreamFormat(FourCC scope, std::uint32_t element, const StreamFormat& format);
  Status setInputCallback(FourCC scope, std::uint32_t element, InputCallback callback);

  Status initialize();
  Status uninitialize();
  Status start();
  Status stop();
  bool isInitialized() const;
  bool isRunning() const;

  // Inside the input callback only: copies `frames` captured frames into the
  // first buffer of `data` and sets its byte size.
  Status render(std::uint32_t* actionFlags, const AudioTimeStamp* timeStamp, std::uint32_t bus,
                std::uint32_t frames, AudioBufferList* data) noexcept;

 private:
  HostTime cycle(HostTime now) noexcept;
  std::shared_ptr<HardwareDevice> resolveDevice() const;
  void makeSource();

  AudioSystem& system_;
  mutable std::mutex mutex_;
  AudioObjectID currentDevice_ = kUnknownObject;
  StreamFormat format_ = StreamFormat::interleavedFloat(48000.0, 1);
  InputCallback callback_;
  bool inputEnabled_ = false;
  bool outputEnabled_ = true;
  bool initialized_ = false;
  std::unique_ptr<PacedActivity> activity_;

  // Fixed while running; touched by the activity only.
  std::shared_ptr<HardwareDevice> device_;
  std::shared_ptr<SimulatedPlayer> source_;  // none: silence
  std::vector<float> stereo_;                // what the source plays, 2 channels
  std::vector<float> captured_;              // the same in the client's channels
  std::uint32_t maxFrames_ = 0;
  std::uint32_t cycleFrames_ = 0;  // frames of the period being delivered
  bool inCycle_ = false;           // inside the input callback
  double frameCarry_ = 0;
  double sampleTime_ = 0;
  double nextDue_ = 0;
};

}  // namespace pelorin::sim
