#pragma once
// A song's key, tempo, loudness and sample peak. Never fails: what cannot be
// measured is absent. Keeps no state and may run on several threads at once.
#include <cstdint>
#include <optional>
#include <vector>

#include "AnalysisResult.h"

namespace veltrum {

AnalysisResult analyze(const std::vector<std::vector<float>>& channels, std::uint32_t sample_rate);

// Average of all channels over the length of the shortest one.
std::vector<float> mono_mix(const std::vector<std::vector<float>>& channels);

// 20 log10 of the largest absolute sample over all channels, skipping values
// that are not finite; absent when that is 0.
std::optional<float> sample_peak_db(const std::vector<std::vector<float>>& channels);

}  // namespace veltrum
