#pragma once
// The separation engine's audio value: planar channels of 32-bit floats with
// one sample rate.
#include <cstdint>
#include <utility>
#include <vector>

namespace veltrum {

struct AudioBuffer {
  std::vector<std::vector<float>> channels;
  std::uint32_t sample_rate = 0;

  // Length of channel 0; 0 without channels.
  std::size_t frames() const { return channels.empty() ? 0 : channels[0].size(); }

  // (left, right): channel 0 twice for mono, channels 0 and 1 otherwise,
  // two empty sequences without channels.
  std::pair<std::vector<float>, std::vector<float>> stereo() const;
};

// Linear-interpolation rate conversion without filtering. The output has
// round(target / source x n) samples (half away from zero); positions past
// the last input sample hold the last sample.
std::vector<float> resample_linear(const std::vector<float>& input, std::uint32_t source_rate,
                                   std::uint32_t target_rate);

}  // namespace veltrum
