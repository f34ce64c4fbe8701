#pragma once
// The HAL unit used for input, on a simulated hardware device with input
// channels: once started, it calls its input callback on a paced real-time
// activity of the audio clock, once per device buffer period (see HalUnit),
// with the period's frames of what the device hears (its configured source:
// a tone, a WAV file played once from each start, or silence). Inside the
// callback render() copies those frames into the caller's buffer in the
// client format.
//
// On a server's device the frames are what the server captured, converted
// by the server to the client format.
//
// Like the platform's unit it starts with input off and output on: a client
// enables input (input scope, element 1) and disables output (output scope,
// element 0) before initialising. The client format sits on the output
// scope of element 1. The unit does not resample: at a client rate other
// than the device's the source is generated at the client rate.
//
// render() fails while the system does not authorise audio capture, for more
// frames than the period holds, and outside the input callback.
#include <cstdint>
#include <memory>
#include <vector>

#include "HalUnit.h"

namespace pelorin::sim {

class SimulatedPlayer;

class InputUnit : public HalUnit {
 public:
  // Same shape as a render callback; the buffer list is always null.
  using InputProc = HalUnit::CallbackProc;
  using InputCallback = HalUnit::Callback;

  static constexpr std::uint32_t kInputElement = 1;
  static constexpr std::uint32_t kOutputElement = 0;
  static constexpr Status kTooManyFramesToProcess = -10874;
  static constexpr Status kInvalidElement = -10877;
  static constexpr Status kUnauthorized = -66753;

  explicit InputUnit(AudioSystem& system);
  ~InputUnit() override;

  // Input scope element 1, or output scope element 0.
  Status setEnableIO(FourCC scope, std::uint32_t element, bool enabled);
  // Output scope, element 1: packed interleaved 32-bit float, 1 to 8 channels.
  Status setStreamFormat(FourCC scope, std::uint32_t element, const StreamFormat& format);
  Status setInputCallback(FourCC scope, std::uint32_t element, InputCallback callback);

  // Inside the input callback only: copies `frames` captured frames into the
  // first buffer of `data` and sets its byte size.
  Status render(std::uint32_t* actionFlags, const AudioTimeStamp* timeStamp, std::uint32_t bus,
                std::uint32_t frames, AudioBufferList* data) noexcept;

 private:
  Status checkConfiguration() const override;
  void allocate(std::uint32_t maxFrames, const StreamFormat& format) override;
  void willStart() override;
  void runBlock(HostTime now, std::uint32_t frames) noexcept override;
  void runStreamBlock(float* interleaved, std::uint32_t frames, HostTime now) noexcept override;
  // Calls the input callback, during which render() hands out `captured`.
  void deliver(const float* captured, std::uint32_t frames, HostTime now) noexcept;

  bool inputEnabled_ = false;
  bool outputEnabled_ = true;

  // Touched by the activity only while running.
  std::shared_ptr<SimulatedPlayer> source_;  // none: silence
  std::vector<float> stereo_;                // what the source plays, 2 channels
  std::vector<float> captured_;              // the same in the client's channels
  const float* delivering_ = nullptr;        // the frames render() hands out
  std::uint32_t cycleFrames_ = 0;            // frames of the period being delivered
  bool inCycle_ = false;                     // inside the input callback
};

}  // namespace pelorin::sim
