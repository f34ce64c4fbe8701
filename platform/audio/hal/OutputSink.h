#pragma once
// Where a simulated output device's sound goes: what the speakers would play.
// write() runs on the device's I/O thread (the output unit's paced thread)
// right after the unit's render callback, with the client's interleaved
// 32-bit float frames.
#include <cstdint>

namespace pelorin::sim {

class OutputSink {
 public:
  virtual ~OutputSink() = default;
  virtual void write(const float* interleaved, std::uint32_t frames, std::uint32_t channels,
                     double sampleRate) noexcept = 0;
};

}  // namespace pelorin::sim
