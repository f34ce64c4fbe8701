#pragma once
// Tempo from the periodicity of the spectral flux at 22050 Hz: the lag of the
// strongest autocorrelation between 12 and 44 frames of 512 samples.
#include <cstdint>
#include <optional>
#include <vector>

#include "Signal.h"

namespace veltrum {

// Beats per minute from the spectral flux (one value per pair of neighbouring
// frames): absent with fewer than 13 values, when no lag correlates above 0,
// or when the flux holds a value that is not finite.
std::optional<float> tempo_from_flux(std::vector<double> flux);

// Whole beats per minute (59 to 215) of the mono mix, or absent.
std::optional<float> detect_tempo(const std::vector<float>& mono, std::uint32_t sample_rate);
std::optional<float> tempo_of_signal(const Signal& mono, std::uint32_t sample_rate);

// The same in two halves, for callers that run them on different threads:
// the mono mix brought to the analysis rate, and the tempo of that signal.
Signal at_tempo_rate(Signal mono, std::uint32_t sample_rate);
std::optional<float> tempo_at_analysis_rate(const Signal& signal);

}  // namespace veltrum
