#include "LinearResampler.h"

#include <algorithm>
#include <cmath>

#include "AudioBuffer.h"

namespace veltrum {

LinearResampler::LinearResampler(std::size_t input_length, std::uint32_t source_rate, std::uint32_t target_rate)
    : input_length_(input_length),
      output_length_(resampled_length(input_length, source_rate, target_rate)),
      unchanged_(input_length == 0 || source_rate == target_rate),
      step_(target_rate == 0 ? 0.0 : static_cast<double>(source_rate) / target_rate) {}

void LinearResampler::push(std::span<const float> input, std::vector<float>& out) {
  if (unchanged_) {
    out.insert(out.end(), input.begin(), input.end());
    return;
  }
  const std::size_t available = received_ + input.size();
  const std::size_t last = input_length_ - 1;
  // An output sample not given by the last push needed an input sample past
  // it, so it reaches back at most to that push's last sample.
  auto at = [&](std::size_t i) { return i < received_ ? previous_ : input[i - received_]; };
  for (; next_ < output_length_; ++next_) {
    const double p = step_ * static_cast<double>(next_);
    const double j = std::floor(p);
    const std::size_t a = std::min(static_cast<std::size_t>(j), last);
    const std::size_t b = std::min(static_cast<std::size_t>(j) + 1, last);
    if (b >= available) break;
    const float u = static_cast<float>(p - j);
    const float va = at(a), vb = at(b);
    out.push_back(va + (vb - va) * u);
  }
  if (!input.empty()) previous_ = input.back();
  received_ = available;
}

}  // namespace veltrum
