#pragma once
// A room reverb unit at 48 kHz with blocks of up to 4096 frames, fed from
// two planar arrays like the render path's buffers, rendering in place.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "ReverbUnit.h"

namespace pelorin::units::testing {

inline constexpr double kRate = 48000;
inline constexpr std::uint32_t kBlock = 512;

struct ReverbSource {
  const float* left = nullptr;
  const float* right = nullptr;
  static Status callback(void* context, RenderFlags*, const AudioTimeStamp*, std::uint32_t, std::uint32_t frames,
                         AudioBufferList* data) {
    auto* self = static_cast<ReverbSource*>(context);
    std::memmove(data->buffers[0].data, self->left, frames * 4u);
    std::memmove(data->buffers[1].data, self->right, frames * 4u);
    return Status::ok;
  }
};

struct ReverbRig {
  ReverbUnit unit;
  ReverbSource source;
  ReverbRig() {
    unit.setStreamFormat(Scope::input, 0, StreamFormat::planarFloat(kRate));
    unit.setStreamFormat(Scope::output, 0, StreamFormat::planarFloat(kRate));
    unit.setMaximumFramesPerSlice(4096);
    unit.setInputCallback(&ReverbSource::callback, &source);
    EXPECT_EQ(unit.initialize(), Status::ok);
  }
  void set(ParameterId id, float v) { ASSERT_EQ(unit.setParameter(id, Scope::global, 0, v), Status::ok); }
  // Renders in place over left/right, block by block.
  void renderInPlace(std::vector<float>& left, std::vector<float>& right) {
    for (std::size_t pos = 0; pos < left.size(); pos += kBlock) {
      const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(kBlock, left.size() - pos));
      source = {left.data() + pos, right.data() + pos};
      auto list = AudioBufferList::stereo(left.data() + pos, right.data() + pos, n);
      ASSERT_EQ(unit.render(nullptr, AudioTimeStamp{}, 0, n, list), Status::ok);
    }
  }
};

// Uniform noise in [-1, 1], the same for the same seed.
inline std::vector<float> noise(std::size_t n, unsigned seed) {
  std::vector<float> v(n);
  for (auto& x : v) {
    seed = seed * 1664525u + 1013904223u;
    x = static_cast<float>(static_cast<int>(seed >> 8) % 2001 - 1000) / 1000.0f;
  }
  return v;
}

}  // namespace pelorin::units::testing
