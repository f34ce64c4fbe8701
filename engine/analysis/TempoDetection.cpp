/*
 * Estimates beats per minute by summing how far each short spectrum rises over the one before it,
 * then finding the lag at which that series best matches itself. The signal is first brought to
 * one fixed rate, so that a lag in frames means the same tempo for every song. The spectra arrive
 * one at a time, and only the previous one is kept. Too little data at any stage gives no tempo.
 */
#include "TempoDetection.h"

#include <algorithm>
#include <cmath>

#include "FftPlan.h"
#include "Spectrogram.h"

namespace veltrum {
namespace {

constexpr std::uint32_t kAnalysisRate = 22050;
constexpr std::size_t kShortestSignal = 4096, kFluxFrameSize = 1024, kFluxHop = 512, kFewestFrames = 4;
// Lag 12 gives 215 beats per minute and lag 44 gives 59, so these bounds set the range of results.
constexpr std::size_t kShortestLag = 12, kLongestLag = 44;
constexpr double kFramesPerMinute = 60.0 * kAnalysisRate / kFluxHop;  // 2583.984375

}  // namespace

std::optional<float> tempo_from_flux(std::vector<double> flux) {
  const std::size_t n = flux.size();
  if (n < kShortestLag + 1) return std::nullopt;
  double mean = 0.0;
  for (double v : flux) mean += v;
  mean /= static_cast<double>(n);
  if (!std::isfinite(mean)) return std::nullopt;  // a non-finite value anywhere
  // Keeps only the rises above the mean: a perfectly steady flux becomes all zeros and yields no
  // tempo.
  for (double& v : flux) v = std::max(v - mean, 0.0);

  std::size_t best_lag = 0;
  double best = 0.0;  // only a positive correlation can win; ties keep the shorter lag
  for (std::size_t lag = kShortestLag; lag <= std::min(n - 1, kLongestLag); ++lag) {
    double a = 0.0;
    for (std::size_t m = lag; m < n; ++m) a += flux[m] * flux[m - lag];
    if (a > best) {
      best = a;
      best_lag = lag;
    }
  }
  if (best_lag == 0) return std::nullopt;
  // A best lag of 21 frames gives 2583.98 / 21 = 123.05, so 123.
  return static_cast<float>(std::round(kFramesPerMinute / static_cast<double>(best_lag)));
}

std::optional<float> detect_tempo(const std::vector<float>& mono, std::uint32_t sample_rate) {
  return tempo_of_signal(signal_of(mono), sample_rate);
}

std::optional<float> tempo_of_signal(const Signal& mono, std::uint32_t sample_rate) {
  return tempo_at_analysis_rate(at_tempo_rate(mono, sample_rate));
}

Signal at_tempo_rate(Signal mono, std::uint32_t sample_rate) {
  return converted_signal(std::move(mono), sample_rate, kAnalysisRate);
}

std::optional<float> tempo_at_analysis_rate(const Signal& signal) {
  // 4096 samples make 7 frames and 6 flux values; tempo_from_flux() needs 13, which takes 7680
  // samples.
  if (signal.length < kShortestSignal) return std::nullopt;
  FftPlan fft(kFluxFrameSize);
  // Spectral flux: the summed rise of every bin from one frame to the next.
  std::vector<double> flux;
  // Empty only before the first frame, so n frames give n - 1 flux values.
  std::vector<float> previous;
  const std::size_t frames = spectrogram_each(signal, fft, kFluxFrameSize, kFluxHop, [&](std::span<const float> frame) {
    if (!previous.empty()) {
      double sum = 0.0;
      for (std::size_t k = 0; k < frame.size(); ++k) sum += std::max(frame[k] - previous[k], 0.0f);
      flux.push_back(sum);
    }
    previous.assign(frame.begin(), frame.end());
  });
  if (frames < kFewestFrames) return std::nullopt;
  return tempo_from_flux(std::move(flux));
}

}  // namespace veltrum
