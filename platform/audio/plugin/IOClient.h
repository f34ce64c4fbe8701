#pragma once
// A client of a plug-in device's I/O, as an application is on a real system:
// the plug-in host calls it on the device's I/O thread once per cycle, with
// 2-channel interleaved 32-bit float frames. Both calls are real-time: no
// lock, no allocation, no logging except Logger::realtime*.
#include <cstdint>

#include "AudioClock.h"

namespace pelorin::sim {

struct IOCycle {
  double sampleTime;          // the device's sample time of the first frame
  HostTime hostTime;          // the host time of the cycle's zero time stamp
  double sampleRate;          // the device's nominal rate
  std::uint32_t frameCount;   // frames in this cycle
};

class IOClient {
 public:
  virtual ~IOClient() = default;

  // Fixed for the client's life: which halves of the cycle it takes part in.
  virtual bool producesOutput() const { return false; }
  virtual bool consumesInput() const { return false; }

  // Writes exactly cycle.frameCount frames (silence when it has nothing).
  // The host mixes every producing client and hands the mix to write-mix.
  virtual void renderOutput(float* /*interleaved*/, const IOCycle& /*cycle*/) noexcept {}
  // Receives what read-input returned for this cycle.
  virtual void consumeInput(const float* /*interleaved*/, const IOCycle& /*cycle*/) noexcept {}
};

}  // namespace pelorin::sim
