#pragma once
#include <cstdint>

namespace pelorin::audio {

// The effect-unit chain as the output render path drives it: processes the
// planar block in place on the real-time thread.
class EffectChainStage {
 public:
  virtual ~EffectChainStage() = default;
  virtual void process(float* left, float* right, std::uint32_t frames) noexcept = 0;
};

}  // namespace pelorin::audio
