#include "Analysis.h"

#include <algorithm>
#include <cmath>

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

std::optional<float> sample_peak_db(const std::vector<std::vector<float>>& channels) {
  float peak = 0.0f;
  for (const auto& c : channels)
    for (float v : c)
      if (std::isfinite(v)) peak = std::max(peak, std::fabs(v));
  if (!(peak > 0.0f)) return std::nullopt;
  return static_cast<float>(20.0 * std::log10(static_cast<double>(peak)));
}

AnalysisResult analyze(const std::vector<std::vector<float>>& channels, std::uint32_t sample_rate) {
  AnalysisResult result;
  if (channels.empty() || channels[0].empty()) return result;
  // The mono mix is worked out a stretch at a time as the stages read it.
  // The stages share nothing they change, so each runs on its own thread;
  // each gives what it gives alone.
  const Signal mono = mono_signal(channels);
  auto key = run_beside([&] { return key_of_signal(mono, sample_rate); });
  auto tempo = run_beside([&] { return tempo_of_signal(mono, sample_rate); });
  auto loudness = run_beside([&] { return integrated_loudness(channels, sample_rate); });
  result.peak_db = sample_peak_db(channels);
  if (auto found = key.get()) {
    result.key = std::move(found->key);
    result.key_confidence = found->confidence;
  }
  result.bpm = tempo.get();
  result.lufs = loudness.get();
  return result;
}

}  // namespace veltrum
