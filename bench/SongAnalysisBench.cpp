// Cost of analysing four minutes of stereo 44.1 kHz audio (key, tempo,
// loudness, peak), reported as a multiple of real time. The baseline is one
// plain pass over the same samples (sum of squares), measured in the same run.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "Analysis.h"

namespace {

constexpr std::uint32_t kRate = 44100;
constexpr double kSeconds = 240.0;

// A chord with a beat and some noise, so that every stage has work to do.
const std::vector<std::vector<float>>& song() {
  static const auto channels = [] {
    const auto n = static_cast<std::size_t>(kSeconds * kRate);
    std::vector<std::vector<float>> c(2, std::vector<float>(n));
    unsigned seed = 1;
    for (std::size_t i = 0; i < n; ++i) {
      const double t = double(i) / kRate;
      double v = 0;
      for (double hz : {261.63, 329.63, 392.0}) v += 0.15 * std::sin(2 * std::numbers::pi * hz * t);
      if (i % 22050 < 200) v += 0.4;  // 120 beats a minute
      seed = seed * 1664525u + 1013904223u;
      const double noise = (double(seed >> 8) / double(1u << 24) - 0.5) * 0.02;
      c[0][i] = float(v + noise);
      c[1][i] = float(v - noise);
    }
    return c;
  }();
  return channels;
}

void report(benchmark::State& state) {
  state.counters["times_realtime"] = benchmark::Counter(kSeconds, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_SumOfSquaresBaseline(benchmark::State& state) {
  const auto& c = song();
  for (auto _ : state) {
    double sum = 0;
    for (const auto& channel : c)
      for (float v : channel) sum += double(v) * v;
    benchmark::DoNotOptimize(sum);
  }
  report(state);
}
BENCHMARK(BM_SumOfSquaresBaseline)->Unit(benchmark::kMillisecond);

void BM_AnalyzeFourMinutesStereo(benchmark::State& state) {
  const auto& c = song();
  for (auto _ : state) {
    auto result = veltrum::analyze(c, kRate);
    benchmark::DoNotOptimize(result);
  }
  report(state);
}
BENCHMARK(BM_AnalyzeFourMinutesStereo)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
