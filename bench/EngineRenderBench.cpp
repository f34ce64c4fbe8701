// Cost of the output render path per 512-frame block (ring read, resampling,
// the ten-band equalizer, volume ramp and balance, peaks every eighth block)
// as a fraction of the block's real-time duration (10.67 ms at 48 kHz). The
// baseline, measured in the same run, is copying the block out of the ring.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "EqualizerPreset.h"
#include "OutputRenderer.h"
#include "support/MemoryRing.h"

namespace {

using namespace pelorin;

constexpr std::uint32_t kBlock = 512;

void report(benchmark::State& state) {
  state.counters["realtime_fraction"] = benchmark::Counter(
      double(kBlock) / audio::OutputRenderer::kRenderSampleRate,
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_CopyBlockBaseline(benchmark::State& state) {
  testing::MemoryRing ring;
  ring.write(65536);
  std::vector<float> out(2 * kBlock);
  std::size_t slot = 0;
  for (auto _ : state) {
    std::memcpy(out.data(), ring->samples + 2 * slot, sizeof(float) * out.size());
    slot = (slot + kBlock) % (ring::kCapacity - kBlock);
    benchmark::DoNotOptimize(out.data());
  }
  report(state);
}
BENCHMARK(BM_CopyBlockBaseline);

// driverRate 48000: steady ratio 1; 44100: every frame interpolated.
void BM_RenderBlock(benchmark::State& state) {
  const double driverRate = static_cast<double>(state.range(0));
  testing::MemoryRing ring;
  ring.write(65536);
  audio::RealtimeMirrors mirrors;
  mirrors.audioVolume = 0.8;
  mirrors.audioBalance = 0.25;
  audio::EqualizerFilterBank equalizer(48000.0);
  equalizer.updateFilters(audio::builtInPresets()[3].bands);  // every band active
  audio::OutputRenderer renderer(mirrors, equalizer);
  renderer.attachRing(ring.get());
  renderer.allocateProcBuffer();
  renderer.setDriverSampleRate(driverRate);
  ring.setWriteHead(ring.writeHead() + 2048);  // a full cushion behind
  std::vector<float> out(2 * kBlock);
  sim::AudioBufferList list;
  list.numberBuffers = 1;
  list.buffers[0] = {2, 8 * kBlock, out.data()};
  for (auto _ : state) {
    // The driver's write head moves on by what a block consumes; the samples
    // already in the ring stand in for new ones.
    const double before = renderer.shmReadPos();
    renderer.render(nullptr, kBlock, &list);
    ring.setWriteHead(ring.writeHead() + static_cast<std::int64_t>(renderer.shmReadPos() - before + 0.5));
    benchmark::DoNotOptimize(out.data());
  }
  report(state);
}
BENCHMARK(BM_RenderBlock)->Arg(48000)->Arg(44100);

}  // namespace

BENCHMARK_MAIN();
