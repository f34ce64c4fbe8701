#pragma once
#include <cstdint>

namespace pelorin::audio {

// The block the reverb unit reads as its input: set by the output render
// callback just before it renders the reverb, read by the unit's input
// callback on the same thread.
struct ReverbInputContext {
  float* left = nullptr;
  float* right = nullptr;
  std::uint32_t frameCount = 0;
};

}  // namespace pelorin::audio
