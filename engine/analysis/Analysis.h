#pragma once
// A song's key, tempo, loudness and sample peak. Never fails: what cannot be
// measured is absent. Keeps no state and may run on several threads at once.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "AnalysisResult.h"
#include "KeyDetection.h"

namespace veltrum {

AnalysisResult analyze(const std::vector<std::vector<float>>& channels, std::uint32_t sample_rate);

// Average of all channels over the length of the shortest one.
std::vector<float> mono_mix(const std::vector<std::vector<float>>& channels);

// 20 log10 of the largest absolute sample over all channels, skipping values
// that are not finite; absent when that is 0.
std::optional<float> sample_peak_db(const std::vector<std::vector<float>>& channels);

// The same peak taken a stretch at a time: the largest absolute finite value
// of `samples` and `so_far`, and its level (absent for 0).
float largest_magnitude(std::span<const float> samples, float so_far);
std::optional<float> peak_db_of(float largest);

// The four measurements as one result.
AnalysisResult combine_measurements(std::optional<KeyEstimate> key, std::optional<float> bpm,
                                    std::optional<float> lufs, std::optional<float> peak_db);

}  // namespace veltrum
