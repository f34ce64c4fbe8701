#include "Spectrogram.h"

#include <algorithm>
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

std::size_t spectrogram_each(const Signal& signal, FftPlan& fft, std::size_t size, std::size_t hop,
                             const std::function<void(std::span<const float> magnitudes)>& use) {
  if (size < 2 || hop == 0 || size != fft.size() || signal.length < size) return 0;
  const std::vector<float> window = hann_window(size);
  std::vector<float> frame(size), magnitudes(size / 2);
  auto in = fft.input();
  std::size_t count = 0;
  for (std::size_t start = 0; start + size <= signal.length; start += hop, ++count) {
    // Frames overlap when the hop is shorter than a frame: the overlap is
    // kept from the last frame, so each sample is read (and the mono mix and
    // rate conversion behind it worked out) once.
    const std::size_t kept = count > 0 && hop < size ? size - hop : 0;
    std::copy(frame.end() - static_cast<std::ptrdiff_t>(kept), frame.end(), frame.begin());
    signal.read(start + kept, std::span(frame).subspan(kept));
    for (std::size_t i = 0; i < size; ++i) in[i] = {frame[i] * window[i], 0.0f};
    fft.execute();
    auto out = fft.output();
    for (std::size_t k = 0; k < size / 2; ++k) {
      // Squares of floats cannot overflow a double.
      const double re = out[k].real(), im = out[k].imag();
      magnitudes[k] = static_cast<float>(std::sqrt(re * re + im * im));
    }
    use(magnitudes);
  }
  return count;
}

std::vector<std::vector<float>> spectrogram(const std::vector<float>& samples, FftPlan& fft, std::size_t size,
                                            std::size_t hop) {
  std::vector<std::vector<float>> frames;
  spectrogram_each(signal_of(samples), fft, size, hop,
                   [&](std::span<const float> magnitudes) { frames.emplace_back(magnitudes.begin(), magnitudes.end()); });
  return frames;
}

}  // namespace veltrum
