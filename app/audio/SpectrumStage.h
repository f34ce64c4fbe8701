#pragma once
#include <cstdint>

namespace pelorin::audio {

// The spectrum analyser's real-time input: it sees the left channel after the
// effect units and before the master volume.
class SpectrumStage {
 public:
  virtual ~SpectrumStage() = default;
  virtual void process(const float* left, std::uint32_t frames) noexcept = 0;
};

}  // namespace pelorin::audio
