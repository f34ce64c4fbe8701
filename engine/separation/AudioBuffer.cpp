#include "AudioBuffer.h"

#include <algorithm>
#include <cmath>

namespace veltrum {

std::pair<std::vector<float>, std::vector<float>> AudioBuffer::stereo() const {
  if (channels.empty()) return {};
  if (channels.size() == 1) return {channels[0], channels[0]};
  return {channels[0], channels[1]};
}

std::vector<float> resample_linear(const std::vector<float>& input, std::uint32_t source_rate,
                                   std::uint32_t target_rate) {
  const std::size_t n = input.size();
  if (n == 0 || source_rate == target_rate) return input;
  if (source_rate == 0 || target_rate == 0) return {};  // no meaningful ratio
  const double m = std::round(static_cast<double>(target_rate) / source_rate * static_cast<double>(n));
  std::vector<float> output(static_cast<std::size_t>(m));
  const double step = static_cast<double>(source_rate) / target_rate;
  for (std::size_t i = 0; i < output.size(); ++i) {
    const double p = step * static_cast<double>(i);
    const double j = std::floor(p);
    const std::size_t a = std::min(static_cast<std::size_t>(j), n - 1);
    const std::size_t b = std::min(static_cast<std::size_t>(j) + 1, n - 1);
    const float u = static_cast<float>(p - j);
    output[i] = input[a] + (input[b] - input[a]) * u;
  }
  return output;
}

}  // namespace veltrum
