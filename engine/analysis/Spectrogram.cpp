#include "Spectrogram.h"

#include <cmath>
#include <numbers>

namespace veltrum {
namespace {

std::vector<float> hann_window(std::size_t size) {
  std::vector<float> w(size);
  for (std::size_t i = 0; i < size; ++i) {
    const double s = std::sin(std::numbers::pi * static_cast<double>(i) / static_cast<double>(size - 1));
    w[i] = static_cast<float>(s * s);
  }
  return w;
}

}  // namespace

std::vector<std::vector<float>> spectrogram(const std::vector<float>& samples, FftPlan& fft, std::size_t size,
                                            std::size_t hop) {
  std::vector<std::vector<float>> frames;
  if (size < 2 || hop == 0 || size != fft.size() || samples.size() < size) return frames;
  const std::vector<float> window = hann_window(size);
  frames.reserve((samples.size() - size) / hop + 1);
  auto in = fft.input();
  for (std::size_t start = 0; start + size <= samples.size(); start += hop) {
    for (std::size_t i = 0; i < size; ++i) in[i] = {samples[start + i] * window[i], 0.0f};
    fft.execute();
    auto out = fft.output();
    std::vector<float>& magnitudes = frames.emplace_back(size / 2);
    for (std::size_t k = 0; k < size / 2; ++k) {
      // Squares of floats cannot overflow a double.
      const double re = out[k].real(), im = out[k].imag();
      magnitudes[k] = static_cast<float>(std::sqrt(re * re + im * im));
    }
  }
  return frames;
}

}  // namespace veltrum
