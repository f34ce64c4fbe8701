// Cost of the output path's effects at 48 kHz, as a fraction of real time:
//   - the render chain per 512-frame stereo block: equalizer, reverb, one
//     LV2 gain unit (the test plug-in) and the spectrum analyser;
//   - one 4096-point spectrum analysis (fed 4096 samples at once).
// The baseline is a plain gain over the same buffer, measured in the same run.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "ComponentRegistry.h"
#include "EffectChain.h"
#include "EqualizerFilterBank.h"
#include "EqualizerPreset.h"
#include "ReverbStage.h"
#include "SpectrumProcessor.h"

namespace {

using namespace pelorin;

constexpr std::uint32_t kRate = 48000, kBlock = 512, kAnalysis = 4096;

std::vector<float> signal(std::size_t n) {
  std::vector<float> v(n);
  unsigned seed = 1;
  for (auto& x : v) {
    seed = seed * 1664525u + 1013904223u;
    x = static_cast<float>(static_cast<int>(seed >> 8) % 2001 - 1000) / 4000.0f;
  }
  return v;
}

void realtimeFraction(benchmark::State& state, std::uint32_t frames) {
  state.counters["realtime_fraction"] = benchmark::Counter(
      double(frames) / kRate, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_PlainGainBaseline(benchmark::State& state) {
  auto buffer = signal(2 * kBlock);
  for (auto _ : state) {
    for (auto& x : buffer) x *= 0.999f;
    benchmark::DoNotOptimize(buffer.data());
  }
  realtimeFraction(state, kBlock);
}
BENCHMARK(BM_PlainGainBaseline);

std::shared_ptr<units::EffectUnit> lv2Gain(const units::ComponentRegistry& registry, audio::EffectChain& chain) {
  for (const auto& c : registry.components({units::kEffectType, 0, units::kLv2Manufacturer})) {
    if (c.name != "Test Stereo Gain") continue;
    auto unit = registry.instantiate(c);
    if (!unit) break;
    std::shared_ptr<units::EffectUnit> shared = std::move(*unit);
    if (chain.configure(*shared) == units::Status::ok) return shared;
  }
  return nullptr;
}

void BM_RenderChain512(benchmark::State& state) {
  ::setenv("LV2_PATH", PELORIN_TEST_LV2_PATH, 0);
  units::ComponentRegistry registry;
  units::ComponentRegistry::addBuiltIns(registry);
  units::ComponentRegistry::addLv2Plugins(registry);

  audio::EqualizerFilterBank equalizer;
  equalizer.updateFilters(audio::builtInPresets()[3].bands);  // every band active
  audio::ReverbStage reverb(registry);
  reverb.setUp(kRate);
  reverb.applyParameters(15, audio::SpatialEnvironment::largeHall);
  audio::EffectChain chain;
  auto gain = lv2Gain(registry, chain);
  if (!reverb.isReady() || !gain) {
    state.SkipWithError("reverb or the LV2 test plug-in is missing");
    return;
  }
  gain->setParameter(0, units::Scope::global, 0, 1.0f);
  chain.publish({{gain, false}});
  audio::SpectrumProcessor spectrum;

  auto buffer = signal(2 * kBlock);  // planar: left then right, as the render path keeps it
  float* left = buffer.data();
  float* right = buffer.data() + kBlock;
  for (auto _ : state) {
    equalizer.process(buffer.data(), kBlock, 2);
    reverb.render(left, right, kBlock, {});
    chain.process(left, right, kBlock);
    spectrum.process(left, kBlock);
    benchmark::DoNotOptimize(buffer.data());
  }
  realtimeFraction(state, kBlock);
}
BENCHMARK(BM_RenderChain512);

void BM_SpectrumAnalysis4096(benchmark::State& state) {
  audio::SpectrumProcessor spectrum;
  const auto input = signal(kAnalysis);
  for (auto _ : state) {
    spectrum.process(input.data(), kAnalysis);
    benchmark::ClobberMemory();
  }
  realtimeFraction(state, kAnalysis);
}
BENCHMARK(BM_SpectrumAnalysis4096);

void BM_PlainGainBaseline4096(benchmark::State& state) {
  auto buffer = signal(kAnalysis);
  for (auto _ : state) {
    for (auto& x : buffer) x *= 0.999f;
    benchmark::DoNotOptimize(buffer.data());
  }
  realtimeFraction(state, kAnalysis);
}
BENCHMARK(BM_PlainGainBaseline4096);

}  // namespace

BENCHMARK_MAIN();
