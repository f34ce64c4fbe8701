// The render path on its own thread while a writer fills the ring and the
// main thread edits every setting the render thread reads (run under TSan).
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "EqualizerPreset.h"
#include "OutputRenderer.h"
#include "support/MemoryRing.h"

namespace pelorin::audio {
namespace {

class CountingStage : public EffectChainStage, public SpectrumStage {
 public:
  void process(float*, float*, std::uint32_t) noexcept override { effects.fetch_add(1); }
  void process(const float*, std::uint32_t) noexcept override { spectrum.fetch_add(1); }
  std::atomic<long> effects{0}, spectrum{0};
};

TEST(OutputRendererConcurrency, RendersWhileTheWriterAndTheMainThreadChangeEverything) {
  pelorin::testing::MemoryRing ring;
  RealtimeMirrors mirrors;
  EqualizerFilterBank equalizer(48000.0);
  equalizer.updateFilters(defaultBands());
  OutputRenderer renderer(mirrors, equalizer);
  renderer.attachRing(ring.get());
  renderer.allocateProcBuffer();
  LiveStemBuffers stems;
  renderer.setStemBuffers(&stems);
  CountingStage stages;

  std::atomic<bool> done{false};
  std::atomic<long> blocks{0};
  // Where the reader is, so that the writer keeps within the ring like a
  // device running at about the same rate (it never laps the reader).
  std::atomic<std::int64_t> readerHead{0};
  std::thread writer([&] {
    std::vector<float> source(1024, 0.25f);
    while (!done.load()) {
      if (ring.writeHead() - readerHead.load() < 16384) ring.writeInterleaved(source.data(), 512);
      std::this_thread::yield();
    }
  });
  std::thread render([&] {
    std::vector<float> out(2 * 4096);
    sim::AudioBufferList list;
    list.numberBuffers = 1;
    list.buffers[0] = {2, 8 * 4096, out.data()};
    const std::uint32_t sizes[] = {512, 128, 4096, 1, 0, 1024};
    for (long i = 0; !done.load(); ++i) {
      renderer.render(nullptr, sizes[i % 6], &list);
      readerHead.store(renderer.shmReadHead());
      blocks.fetch_add(1);
    }
  });

  const auto presets = builtInPresets();
  for (int i = 0; i < 3000; ++i) {
    mirrors.audioVolume = (i % 10) / 10.0;
    mirrors.audioMuted = i % 7 == 0;
    mirrors.audioBalance = (i % 5) / 2.0 - 1.0;
    mirrors.audioMaxVolume = 1.0 - (i % 3) / 10.0;
    mirrors.audioStemEnabled = i % 2 == 0;
    auto bands = presets[static_cast<std::size_t>(i) % presets.size()].bands;
    if (i % 11 == 0) bands.pop_back();  // another band count: a new filter list
    equalizer.updateFilters(bands);
    equalizer.setEnabled(i % 13 != 0);
    equalizer.setGlobalGain(i % 4);
    renderer.setDriverSampleRate(i % 17 == 0 ? 96000.0 : 48000.0);
    if (i % 19 == 0) renderer.setPriming();
    renderer.setEffectChain(i % 2 ? &stages : nullptr);
    renderer.setSpectrum(i % 3 ? &stages : nullptr);
    (void)renderer.outputPeak();
    if (i % 100 == 0) std::this_thread::yield();
  }
  while (blocks.load() < 2000) std::this_thread::yield();
  done = true;
  writer.join();
  render.join();
  EXPECT_GE(blocks.load(), 2000);
}

// The ring's header is in a world-writable file: another process may change
// any word at any time. The renderer must read each once per block.
TEST(OutputRendererConcurrency, HeaderWordsFlippingToHostileValuesGiveOnlySilenceOrSound) {
  pelorin::testing::MemoryRing ring;
  RealtimeMirrors mirrors;
  EqualizerFilterBank equalizer(48000.0);
  OutputRenderer renderer(mirrors, equalizer);
  renderer.attachRing(ring.get());
  renderer.allocateProcBuffer();
  ring.write(65536);

  std::atomic<bool> done{false};
  std::atomic<long> flips{0};
  std::thread flipper([&] {
    const std::uint32_t capacities[] = {ring::kCapacity, 0, 1u << 30, ring::kCapacity, 7};
    const std::uint32_t channels[] = {ring::kChannelCount, 0, 1u << 30, ring::kChannelCount};
    for (long i = 0; !done.load(std::memory_order_relaxed); ++i) {
      ring::atomicField(ring->capacity).store(capacities[i % 5], std::memory_order_relaxed);
      ring::atomicField(ring->channelCount).store(channels[i % 4], std::memory_order_relaxed);
      flips.fetch_add(1, std::memory_order_relaxed);
    }
  });

  std::vector<float> out(2 * 256);
  sim::AudioBufferList list;
  list.numberBuffers = 1;
  list.buffers[0] = {2, 8 * 256, out.data()};
  long blocks = 0;
  while (blocks < 20000 || flips.load() < 20000) {
    renderer.setPriming();  // priming reads the header again on every block
    ring.setWriteHead(ring.writeHead() + 256);
    renderer.render(nullptr, 256, &list);
    for (float x : out) ASSERT_LE(std::fabs(x), 1.0f);
    ++blocks;
  }
  done = true;
  flipper.join();
  EXPECT_GE(blocks, 20000);
}

}  // namespace
}  // namespace pelorin::audio
