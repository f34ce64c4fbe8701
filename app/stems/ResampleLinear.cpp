/*
 * Each output sample is placed on the input's index scale and blended from its two neighbours
 * there, weighted by distance.
 */
#include "ResampleLinear.h"

#include <algorithm>

namespace pelorin::stems {

void resampleLinear(std::span<const float> input, std::span<float> output) noexcept {
  const std::size_t n = input.size();
  const std::size_t m = output.size();
  if (m == 0) return;
  if (n < 2) {
    std::fill(output.begin(), output.end(), 0.0f);
    return;
  }
  // Three inputs to five outputs give 2 / 4 = 0.5: output 1 lies halfway between inputs 0 and 1.
  const double ratio = static_cast<double>(n - 1) / static_cast<double>(m < 2 ? 1 : m - 1);
  for (std::size_t i = 0; i < m; ++i) {
    const double p = static_cast<double>(i) * ratio;
    const auto k = static_cast<std::size_t>(p);
    const std::size_t lo = std::min(k, n - 1);
    // At the last input k + 1 would be past the end.
    const std::size_t hi = std::min(k + 1, n - 1);
    const auto f = static_cast<float>(p - static_cast<double>(k));
    output[i] = f * input[hi] + (1 - f) * input[lo];
  }
}

std::vector<float> resampleLinear(std::span<const float> input, std::size_t count) {
  std::vector<float> output(count);
  resampleLinear(input, output);
  return output;
}

}  // namespace pelorin::stems
