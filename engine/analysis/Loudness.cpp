#include "Loudness.h"

#include <algorithm>
#include <cmath>

#include "ConvertRate.h"

namespace veltrum {
namespace {

constexpr std::uint32_t kMeasurementRate = 48000;
constexpr std::size_t kBlock = 19200, kStep = 4800;  // 400 ms blocks, 100 ms apart
constexpr double kOffset = -0.691, kAbsoluteGate = -70.0, kRelativeGate = -10.0;

struct Biquad {
  float b0, b1, b2, a1, a2;
};

// Coefficients published in ITU-R BS.1770-4, Tables 1 and 2, for 48 kHz.
constexpr Biquad kShelf{1.53512485958697f, -2.69169618940638f, 1.19839281085285f, -1.69065929318241f,
                        0.73248077421585f};
constexpr Biquad kHighPass{1.0f, -2.0f, 1.0f, -1.99004745483398f, 0.99007225036621f};

void run_direct_form_1(const Biquad& f, std::vector<float>& x) {
  float x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  for (float& sample : x) {
    const float in = sample;
    const float out = f.b0 * in + f.b1 * x1 + f.b2 * x2 - f.a1 * y1 - f.a2 * y2;
    x2 = x1;
    x1 = in;
    y2 = y1;
    y1 = out;
    sample = out;
  }
}

double loudness_of(double power) { return 10.0 * std::log10(power) + kOffset; }

// Mean square of every 400 ms block, summed over the channels. Blocks share
// 100 ms segments, so each segment's sum of squares is taken once.
std::vector<double> block_powers(const std::vector<std::vector<float>>& weighted, std::size_t length) {
  const std::size_t segments = length / kStep, per_block = kBlock / kStep;
  std::vector<double> segment_energy(segments, 0.0);
  for (const auto& channel : weighted)
    for (std::size_t s = 0; s < segments; ++s) {
      double sum = 0.0;
      for (std::size_t i = s * kStep; i < (s + 1) * kStep; ++i) sum += double(channel[i]) * channel[i];
      segment_energy[s] += sum;
    }
  std::vector<double> powers((length - kBlock) / kStep + 1);
  for (std::size_t j = 0; j < powers.size(); ++j) {
    double sum = 0.0;
    for (std::size_t s = j; s < j + per_block; ++s) sum += segment_energy[s];
    powers[j] = sum / static_cast<double>(kBlock);
  }
  return powers;
}

std::optional<double> gated_mean(const std::vector<double>& powers, double threshold_lufs) {
  double sum = 0.0;
  std::size_t count = 0;
  for (double z : powers)
    if (z > 0.0 && std::isfinite(z) && loudness_of(z) >= threshold_lufs) {
      sum += z;
      ++count;
    }
  if (count == 0) return std::nullopt;
  return sum / static_cast<double>(count);
}

}  // namespace

std::vector<float> k_weight(const std::vector<float>& samples) {
  std::vector<float> out = samples;
  run_direct_form_1(kShelf, out);
  run_direct_form_1(kHighPass, out);
  return out;
}

std::optional<float> integrated_loudness(const std::vector<std::vector<float>>& channels,
                                         std::uint32_t sample_rate) {
  const std::size_t measured = std::min<std::size_t>(channels.size(), 2);
  if (measured == 0) return std::nullopt;
  std::vector<std::vector<float>> weighted;
  std::size_t length = SIZE_MAX;
  for (std::size_t c = 0; c < measured; ++c) {
    weighted.push_back(k_weight(convert_rate(channels[c], sample_rate, kMeasurementRate)));
    length = std::min(length, weighted.back().size());
  }
  if (length < kBlock) return std::nullopt;
  const std::vector<double> powers = block_powers(weighted, length);
  const auto above_absolute = gated_mean(powers, kAbsoluteGate);
  if (!above_absolute) return std::nullopt;
  const double relative = std::max(loudness_of(*above_absolute) + kRelativeGate, kAbsoluteGate);
  const auto kept = gated_mean(powers, relative);
  if (!kept) return std::nullopt;
  return static_cast<float>(loudness_of(*kept));
}

}  // namespace veltrum
