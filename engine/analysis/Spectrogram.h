#pragma once
// Short-time magnitude spectra under a symmetric Hann window.
#include <cstddef>
#include <vector>

#include <functional>
#include <span>

#include "FftPlan.h"
#include "Signal.h"

namespace veltrum {

// One frame per start 0, hop, 2 x hop, ... while the frame fits inside the
// samples; each frame holds the magnitudes of bins 0 to size/2 - 1. No frames
// when the samples are shorter than size, when hop is 0, when size is below 2
// or when it is not the plan's size.
// The same frames handed to `use` one at a time, in order, read from a
// signal; the span is valid during the call only. Returns the frame count.
std::size_t spectrogram_each(const Signal& signal, FftPlan& fft, std::size_t size, std::size_t hop,
                             const std::function<void(std::span<const float> magnitudes)>& use);

std::vector<std::vector<float>> spectrogram(const std::vector<float>& samples, FftPlan& fft, std::size_t size,
                                            std::size_t hop);

}  // namespace veltrum
