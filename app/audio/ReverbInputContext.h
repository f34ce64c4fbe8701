#pragma once
// The block the reverb unit reads through its input callback: set by the
// output render path just before it renders the unit, read by the callback
// from inside that render. Render thread only.
#include <cstdint>

namespace pelorin::audio {

struct ReverbInputContext {
  float* left = nullptr;
  float* right = nullptr;
  std::uint32_t frameCount = 0;
};

}  // namespace pelorin::audio
