#pragma once
// Rate conversion for the measurements: linear interpolation as
// resample_linear does it, with the output length taken as
// round(n x target / source), the product first.
#include <cstdint>
#include <vector>

namespace veltrum {

// Unchanged when the samples are empty or the rates are equal; empty when the
// source rate is 0 (there is no time base to convert from).
std::vector<float> convert_rate(const std::vector<float>& samples, std::uint32_t source_rate,
                                std::uint32_t target_rate);

}  // namespace veltrum
