#include "Analysis.h"

#include <algorithm>
#include <cmath>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "KeyDetection.h"
#include "Loudness.h"
#include "RunBeside.h"
#include "Signal.h"
#include "TempoDetection.h"

namespace veltrum {

std::vector<float> mono_mix(const std::vector<std::vector<float>>& channels) {
  if (channels.empty()) return {};
  std::size_t length = SIZE_MAX;
  for (const auto& c : channels) length = std::min(length, c.size());
  std::vector<float> mono(length, 0.0f);
  for (const auto& c : channels)
    for (std::size_t i = 0; i < length; ++i) mono[i] += c[i];
  const float count = static_cast<float>(channels.size());
  for (float& v : mono) v /= count;
  return mono;
}

float largest_magnitude(std::span<const float> samples, float so_far) {
  std::size_t i = 0;
#if defined(__SSE2__)
  // Four at a time: a value's magnitude counts where it is below infinity,
  // which leaves out infinities and values that are not numbers.
  const __m128 magnitude_bits = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
  const __m128 infinity = _mm_set1_ps(std::numeric_limits<float>::infinity());
  __m128 largest = _mm_setzero_ps();
  for (; i + 4 <= samples.size(); i += 4) {
    const __m128 magnitude = _mm_and_ps(_mm_loadu_ps(samples.data() + i), magnitude_bits);
    largest = _mm_max_ps(largest, _mm_and_ps(magnitude, _mm_cmplt_ps(magnitude, infinity)));
  }
  alignas(16) float lanes[4];
  _mm_store_ps(lanes, largest);
  for (const float lane : lanes) so_far = std::max(so_far, lane);
#endif
  for (; i < samples.size(); ++i)
    if (std::isfinite(samples[i])) so_far = std::max(so_far, std::fabs(samples[i]));
  return so_far;
}

std::optional<float> peak_db_of(float largest) {
  if (!(largest > 0.0f)) return std::nullopt;
  return static_cast<float>(20.0 * std::log10(static_cast<double>(largest)));
}

std::optional<float> sample_peak_db(const std::vector<std::vector<float>>& channels) {
  float peak = 0.0f;
  for (const auto& c : channels) peak = largest_magnitude(c, peak);
  return peak_db_of(peak);
}

AnalysisResult combine_measurements(std::optional<KeyEstimate> key, std::optional<float> bpm,
                                    std::optional<float> lufs, std::optional<float> peak_db) {
  AnalysisResult result;
  if (key) {
    result.key = std::move(key->key);
    result.key_confidence = key->confidence;
  }
  result.bpm = bpm;
  result.lufs = lufs;
  result.peak_db = peak_db;
  return result;
}

AnalysisResult analyze(const std::vector<std::vector<float>>& channels, std::uint32_t sample_rate) {
  if (channels.empty() || channels[0].empty()) return {};
  // The mono mix is worked out a stretch at a time as the stages read it.
  // The stages share nothing they change, so each runs on its own thread;
  // each gives what it gives alone.
  const Signal mono = mono_signal(channels);
  auto key = run_beside([&] { return key_of_signal(mono, sample_rate); });
  auto tempo = run_beside([&] { return tempo_of_signal(mono, sample_rate); });
  auto loudness = run_beside([&] { return integrated_loudness(channels, sample_rate); });
  const auto peak_db = sample_peak_db(channels);
  return combine_measurements(key.get(), tempo.get(), loudness.get(), peak_db);
}

}  // namespace veltrum
