#include "Spectrogram.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// sqrt(re^2 + im^2) of every bin, in double: squares of floats cannot
// overflow it. Two bins at a time where the processor has SSE2; every step
// rounds as it does one bin at a time.
void magnitudes_of(std::span<const std::complex<float>> bins, float* out) {
  std::size_t k = 0;
#if defined(__SSE2__)
  const auto* values = reinterpret_cast<const float*>(bins.data());
  for (; k + 2 <= bins.size(); k += 2) {
    const __m128 pair = _mm_loadu_ps(values + 2 * k);              // re0 im0 re1 im1
    const __m128d first = _mm_cvtps_pd(pair);                      // re0 im0
    const __m128d second = _mm_cvtps_pd(_mm_movehl_ps(pair, pair));  // re1 im1
    const __m128d squares0 = _mm_mul_pd(first, first), squares1 = _mm_mul_pd(second, second);
    const __m128d sums = _mm_add_pd(_mm_unpacklo_pd(squares0, squares1), _mm_unpackhi_pd(squares0, squares1));
    const __m128 magnitudes = _mm_cvtpd_ps(_mm_sqrt_pd(sums));
    _mm_storel_pi(reinterpret_cast<__m64*>(out + k), magnitudes);
  }
#endif
  for (; k < bins.size(); ++k) {
    const double re = bins[k].real(), im = bins[k].imag();
    out[k] = static_cast<float>(std::sqrt(re * re + im * im));
  }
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
    magnitudes_of(fft.output().first(size / 2), magnitudes.data());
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
