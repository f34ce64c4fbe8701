// Cost of the output path's effects at 48 kHz, as a fraction of real time:
//   - the engine's render path per 512-frame stereo block: ring read,
//     resampling, equalizer and volume/balance alone (Arg 0), and with the
//     reverb switched on, one LV2 gain unit (the test plug-in) in the effect
//     host's chain and the spectrum analyser attached (Arg 1);
//   - one 4096-point spectrum analysis (fed 4096 samples at once).
// The baseline is a plain gain over the same buffer, measured in the same run.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <optional>
#include <vector>

#include "AUHostManager.h"
#include "ComponentRegistry.h"
#include "EqualizerFilterBank.h"
#include "EqualizerPreset.h"
#include "OutputRenderer.h"
#include "ReverbStage.h"
#include "SpectrumAnalyzer.h"
#include "SpectrumProcessor.h"
#include "queue/ManualMainQueue.h"
#include "support/MemoryRing.h"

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

// The test plug-in loaded through the effect host, as the effect picker loads it.
bool loadLv2Gain(audio::AUHostManager& host, ManualMainQueue& queue) {
  std::optional<audio::AUHostManager::LoadResult> result;
  for (const auto& c : host.availableComponents())
    if (c.name == "Test Stereo Gain")
      host.loadUnit(c, [&](audio::AUHostManager::LoadResult r) { result = std::move(r); });
  queue.runPending();
  if (!result || !*result) return false;
  units::EffectUnit& unit = *(*result)->audioUnit;
  for (const auto& p : unit.parameters())
    if (p.symbol == "gain") unit.setParameter(p.id, units::Scope::global, 0, 0.9f);
  return true;
}

void BM_RenderChain512(benchmark::State& state) {
  const bool withEffects = state.range(0) != 0;
  ::setenv("LV2_PATH", PELORIN_TEST_LV2_PATH, 0);
  units::ComponentRegistry registry;
  units::ComponentRegistry::addBuiltIns(registry);
  units::ComponentRegistry::addLv2Plugins(registry);

  testing::MemoryRing ring;
  ring.write(65536);
  audio::RealtimeMirrors mirrors;
  mirrors.audioVolume = 0.8;
  mirrors.audioBalance = 0.25;
  audio::EqualizerFilterBank equalizer(kRate);
  equalizer.updateFilters(audio::builtInPresets()[3].bands);  // every band active
  audio::OutputRenderer renderer(mirrors, equalizer);
  renderer.attachRing(ring.get());
  renderer.allocateProcBuffer();

  audio::ReverbStage reverb(registry);
  ManualMainQueue queue;
  audio::AUHostManager host(registry, queue, [](std::function<void()> task) { task(); });
  audio::SpectrumAnalyzer spectrum(kAnalysis);
  if (withEffects) {
    if (!reverb.setUp(kRate, 15, audio::SpatialEnvironment::largeHall) || !loadLv2Gain(host, queue)) {
      state.SkipWithError("reverb or the LV2 test plug-in is missing");
      return;
    }
    mirrors.audioSpatialEnabled = true;
    renderer.setReverbStage(&reverb);
    renderer.setEffectChain(&host);
    renderer.setSpectrum(&spectrum);
  }

  ring.setWriteHead(ring.writeHead() + 2048);  // a full cushion behind
  std::vector<float> out(2 * kBlock);
  sim::AudioBufferList list;
  list.numberBuffers = 1;
  list.buffers[0] = {2, 8 * kBlock, out.data()};
  sim::AudioTimeStamp stamp;
  for (auto _ : state) {
    // The driver's write head moves on by what a block consumes; the samples
    // already in the ring stand in for new ones.
    const double before = renderer.shmReadPos();
    renderer.render(&stamp, kBlock, &list);
    ring.setWriteHead(ring.writeHead() + static_cast<std::int64_t>(renderer.shmReadPos() - before + 0.5));
    stamp.sampleTime += kBlock;
    benchmark::DoNotOptimize(out.data());
  }
  realtimeFraction(state, kBlock);
}
BENCHMARK(BM_RenderChain512)->Arg(0)->Arg(1);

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
