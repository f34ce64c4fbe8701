// Cost of the ten-band stereo equalizer on one second of 48 kHz audio, in
// 512-frame blocks as the render path runs it, on each instruction set the
// processor has (argument 0: baseline x86-64, 1: AVX2 with FMA). Reported as a
// fraction of real time and as nanoseconds per sample per band per channel;
// the baselines are a plain gain over the same buffer and the same ten
// sections run one channel at a time, measured in the same run.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "BiquadFilter.h"
#include "EqualizerFilterBank.h"
#include "EqualizerPreset.h"

namespace {

constexpr std::uint32_t kRate = 48000, kBlock = 512, kChannels = 2, kBands = 10;

std::vector<float> testSignal() {
  std::vector<float> v(kChannels * kBlock);
  unsigned seed = 1;
  for (auto& x : v) {
    seed = seed * 1664525u + 1013904223u;
    x = static_cast<float>(static_cast<int>(seed >> 8) % 2001 - 1000) / 4000.0f;
  }
  return v;
}

void report(benchmark::State& state) {
  const double blocksPerSecond = double(kRate) / kBlock;
  state.counters["realtime_fraction"] =
      benchmark::Counter(1.0 / blocksPerSecond, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["ns_per_sample_band_channel"] = benchmark::Counter(
      double(kBlock) * kChannels * kBands * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_PlainGainBaseline(benchmark::State& state) {
  auto buffer = testSignal();
  for (auto _ : state) {
    for (auto& x : buffer) x *= 0.999f;
    benchmark::DoNotOptimize(buffer.data());
  }
  report(state);
}
BENCHMARK(BM_PlainGainBaseline);

void BM_TenBandStereoEqualizer(benchmark::State& state) {
  pelorin::audio::EqualizerFilterBank bank;
  const auto set = state.range(0) == 1 ? pelorin::audio::InstructionSet::avx2Fma : pelorin::audio::InstructionSet::baseline;
  if (!bank.useInstructionSet(set)) return state.SkipWithError("this processor lacks the instruction set");
  bank.updateFilters(pelorin::audio::builtInPresets()[3].bands);  // "JBL": every band active
  bank.setGlobalGain(-2);
  auto buffer = testSignal();
  for (auto _ : state) {
    bank.process(buffer.data(), kBlock, kChannels);
    benchmark::DoNotOptimize(buffer.data());
  }
  report(state);
}
BENCHMARK(BM_TenBandStereoEqualizer)->Arg(0)->Arg(1);

void BM_TenBandsOneChannelAtATime(benchmark::State& state) {
  std::vector<std::unique_ptr<pelorin::audio::BiquadFilter>> filters;
  const auto presets = pelorin::audio::builtInPresets();  // held: the loop reads into it
  for (const auto& band : presets[3].bands) {
    filters.push_back(std::make_unique<pelorin::audio::BiquadFilter>(double(kRate)));
    auto& f = *filters.back();
    f.filterType = band.filterType;
    f.frequency = band.frequency;
    f.gain = band.gain;
    f.q = band.q;
    f.updateCoefficients();
  }
  auto buffer = testSignal();
  for (auto _ : state) {
    for (std::uint32_t c = 0; c < kChannels; ++c)
      for (auto& f : filters) f->process(buffer.data() + c * kBlock, kBlock, static_cast<int>(c));
    benchmark::DoNotOptimize(buffer.data());
  }
  report(state);
}
BENCHMARK(BM_TenBandsOneChannelAtATime);

}  // namespace

BENCHMARK_MAIN();
