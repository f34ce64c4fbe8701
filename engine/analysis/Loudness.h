#pragma once
// Integrated loudness after ITU-R BS.1770: K-weighting at 48 kHz, 400 ms
// blocks every 100 ms, an absolute gate at -70 LUFS and a relative gate 10 LU
// below the mean of the blocks above it.
#include <cstdint>
#include <optional>
#include <vector>

namespace veltrum {

// The two K-weighting stages (high-frequency shelf, then high-pass) for
// samples at 48000 Hz, each from zero state. Same length as the input.
std::vector<float> k_weight(const std::vector<float>& samples);

// Loudness in LUFS of the first two channels (one for mono input), each
// brought to 48000 Hz first. Absent when the shortest channel is under 400 ms
// or no block passes the gates; blocks whose power is not a finite number are
// left out, like silent ones.
std::optional<float> integrated_loudness(const std::vector<std::vector<float>>& channels,
                                         std::uint32_t sample_rate);

}  // namespace veltrum
