#pragma once
// Integrated loudness after ITU-R BS.1770: K-weighting at 48 kHz, 400 ms
// blocks every 100 ms, an absolute gate at -70 LUFS and a relative gate 10 LU
// below the mean of the blocks above it.
#include <cstdint>
#include <optional>
#include <vector>

#include "Signal.h"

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

// The same measurement in pieces, for callers that read each channel where
// they like. One measured channel at 48000 Hz, as integrated_loudness reads it.
Signal measured_channel(Signal channel, std::uint32_t sample_rate);
// Sum of squares of every whole 100 ms segment of a measured channel,
// K-weighted, read a segment at a time.
std::vector<double> segment_energies(const Signal& measured);
// The loudness from the measured channels' segment energies, `length` being
// the shortest measured channel's length.
std::optional<float> loudness_of_segments(const std::vector<std::vector<double>>& channel_energies,
                                          std::size_t length);

}  // namespace veltrum
