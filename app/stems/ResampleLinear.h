#pragma once
// Linear-interpolation resampling with both ends aligned: output 0 is input 0
// and the last output falls on the last input. The live separator uses it to
// go between its 48 kHz window and the model's 44.1 kHz segment.
#include <cstddef>
#include <span>
#include <vector>

namespace pelorin::stems {

// Writes `output.size()` samples; fewer than two inputs give zeros.
void resampleLinear(std::span<const float> input, std::span<float> output) noexcept;
std::vector<float> resampleLinear(std::span<const float> input, std::size_t count);

}  // namespace pelorin::stems
