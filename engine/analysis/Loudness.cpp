#include "Loudness.h"

#include <algorithm>
#include <cmath>
#include <future>
#include <span>

#include "RunBeside.h"
#include "Signal.h"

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

// The state of a direct-form-I biquad: its last two inputs and outputs.
struct BiquadState {
  float x1 = 0, x2 = 0, y1 = 0, y2 = 0;
};

inline float step(const Biquad& f, BiquadState& s, float in) {
  const float out = f.b0 * in + f.b1 * s.x1 + f.b2 * s.x2 - f.a1 * s.y1 - f.a2 * s.y2;
  s.x2 = s.x1;
  s.x1 = in;
  s.y2 = s.y1;
  s.y1 = out;
  return out;
}

// Both K-weighting stages, each from zero state, over a signal read in
// blocks. Both stages run in one pass, the state in locals rather than in
// memory the samples might alias: each stage's output waits on its previous
// output, so the high-pass on one sample overlaps the shelf on the next.
class KWeighting {
 public:
  // Weights `x` in place; the sum of the squares of the weighted samples,
  // added in order.
  double run(std::span<float> x) {
    BiquadState shelf = shelf_, high_pass = high_pass_;
    double sum = 0.0;
    for (float& sample : x) {
      const float out = step(kHighPass, high_pass, step(kShelf, shelf, sample));
      sum += double(out) * out;
      sample = out;
    }
    shelf_ = shelf;
    high_pass_ = high_pass;
    return sum;
  }

 private:
  BiquadState shelf_, high_pass_;
};

double loudness_of(double power) { return 10.0 * std::log10(power) + kOffset; }

// Mean square of every 400 ms block, summed over the channels. Blocks share
// 100 ms segments, so each segment's sum of squares is taken once.
std::vector<double> block_powers(const std::vector<std::vector<double>>& channel_energies, std::size_t length) {
  const std::size_t segments = length / kStep, per_block = kBlock / kStep;
  std::vector<double> segment_energy(segments, 0.0);
  for (const auto& energies : channel_energies)
    for (std::size_t s = 0; s < segments; ++s) segment_energy[s] += energies[s];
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

std::vector<double> segment_energies(const Signal& channel) {
  std::vector<double> energies;
  energies.reserve(channel.length / kStep);
  KWeighting filter;
  std::vector<float> segment(kStep);
  for (std::size_t start = 0; start + kStep <= channel.length; start += kStep) {
    channel.read(start, segment);
    energies.push_back(filter.run(segment));
  }
  return energies;
}

Signal measured_channel(Signal channel, std::uint32_t sample_rate) {
  return converted_signal(std::move(channel), sample_rate, kMeasurementRate);
}

std::optional<float> loudness_of_segments(const std::vector<std::vector<double>>& channel_energies,
                                          std::size_t length) {
  if (channel_energies.empty() || length < kBlock) return std::nullopt;
  const std::vector<double> powers = block_powers(channel_energies, length);
  const auto above_absolute = gated_mean(powers, kAbsoluteGate);
  if (!above_absolute) return std::nullopt;
  const double relative = std::max(loudness_of(*above_absolute) + kRelativeGate, kAbsoluteGate);
  const auto kept = gated_mean(powers, relative);
  if (!kept) return std::nullopt;
  return static_cast<float>(loudness_of(*kept));
}

std::vector<float> k_weight(const std::vector<float>& samples) {
  std::vector<float> out = samples;
  KWeighting().run(out);
  return out;
}

std::optional<float> integrated_loudness(const std::vector<std::vector<float>>& channels,
                                         std::uint32_t sample_rate) {
  const std::size_t measured = std::min<std::size_t>(channels.size(), 2);
  if (measured == 0) return std::nullopt;
  std::vector<Signal> converted;
  std::size_t length = SIZE_MAX;
  for (std::size_t c = 0; c < measured; ++c) {
    converted.push_back(measured_channel(signal_of(channels[c]), sample_rate));
    length = std::min(length, converted.back().length);
  }
  if (length < kBlock) return std::nullopt;
  // The channels are weighted and summed apart, the second one on a thread
  // of its own (here, where none can be started).
  std::vector<std::vector<double>> energies(measured);
  std::future<void> second;
  if (measured == 2) second = run_beside([&] { energies[1] = segment_energies(converted[1]); });
  energies[0] = segment_energies(converted[0]);
  if (second.valid()) second.get();
  return loudness_of_segments(energies, length);
}

}  // namespace veltrum
