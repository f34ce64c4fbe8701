#include "ConvertRate.h"

#include <algorithm>
#include <cmath>

#include "AudioBuffer.h"

namespace veltrum {

std::vector<float> convert_rate(const std::vector<float>& samples, std::uint32_t source_rate,
                                std::uint32_t target_rate) {
  if (samples.empty() || source_rate == target_rate) return samples;
  if (source_rate == 0) return {};
  std::vector<float> out = resample_linear(samples, source_rate, target_rate);
  // resample_linear takes the ratio first, which at an exact half can land one
  // sample short or long. Each output sample depends only on its own index,
  // so mending the length leaves every other sample as it is.
  const double n = static_cast<double>(samples.size());
  const auto length = static_cast<std::size_t>(std::round(n * target_rate / source_rate));
  const double step = static_cast<double>(source_rate) / target_rate;
  const std::size_t last = samples.size() - 1;
  while (out.size() < length) {
    const double p = step * static_cast<double>(out.size());
    const double j = std::floor(p);
    const float a = samples[std::min(static_cast<std::size_t>(j), last)];
    const float b = samples[std::min(static_cast<std::size_t>(j) + 1, last)];
    out.push_back(a + (b - a) * static_cast<float>(p - j));
  }
  out.resize(length);
  return out;
}

}  // namespace veltrum
