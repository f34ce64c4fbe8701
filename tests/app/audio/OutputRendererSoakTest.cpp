// Ten simulated minutes of a driver whose clock runs 0.2 % fast or slow
// against the output device: the fill-level resampling must hold the backlog
// near the cushion without a single underrun, and the render thread must not
// allocate.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include "AudioClock.h"
#include "EqualizerPreset.h"
#include "OutputRenderer.h"
#include "support/MemoryRing.h"

namespace {
thread_local bool countAllocations = false;
std::atomic<long> allocations{0};
}  // namespace

// Counts allocations made while countAllocations is set on the calling thread.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  if (countAllocations) allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace pelorin::audio {
namespace {

using sim::HostTime;
using sim::kHostTicksPerSecond;

// Host time of the k-th period of `frames` frames at `rate`, from `start`.
HostTime periodTime(HostTime start, std::uint64_t k, std::uint32_t frames, double rate) {
  return start + static_cast<HostTime>(std::llround(static_cast<double>(k) * frames * 1e9 / rate));
}

TEST(OutputRendererSoak, HoldsTheBacklogWithoutUnderrunsOrAllocationsForTenMinutesOfDrift) {
  for (double ppm : {+2000.0, -2000.0}) {
    SCOPED_TRACE(ppm);
    pelorin::testing::MemoryRing ring;
    RealtimeMirrors mirrors;
    EqualizerFilterBank equalizer(48000.0);
    equalizer.updateFilters(builtInPresets()[3].bands);  // a real 10-band curve
    OutputRenderer renderer(mirrors, equalizer);
    renderer.attachRing(ring.get());
    renderer.allocateProcBuffer();
    LiveStemBuffers stems;  // attached but switched off, as in normal use
    renderer.setStemBuffers(&stems);

    constexpr std::uint32_t kBlock = 512;
    const double writerRate = 48000.0 * (1.0 + ppm * 1e-6);
    std::vector<float> source(2 * kBlock);
    std::vector<float> tone(4800);
    for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = static_cast<float>(std::sin(0.0125 * M_PI * i));
    std::uint64_t written = 0;
    sim::ManualAudioClock clock(0);
    std::uint64_t writes = 0, renders = 0;
    auto writer = clock.startPaced("writer", 0, [&](HostTime) {
      for (std::uint32_t i = 0; i < kBlock; ++i)
        source[2 * i] = source[2 * i + 1] = tone[(written + i) % tone.size()];
      ring.writeInterleaved(source.data(), kBlock);
      written += kBlock;
      return periodTime(0, ++writes, kBlock, writerRate);
    });

    std::vector<float> out(2 * kBlock);
    sim::AudioBufferList list;
    list.numberBuffers = 1;
    list.buffers[0] = {2, 8 * kBlock, out.data()};
    bool primed = false;
    long underruns = 0;
    double minBacklog = 1e9, maxBacklog = -1e9;
    auto output = clock.startPaced("output", kHostTicksPerSecond / 1000, [&](HostTime now) {
      sim::AudioTimeStamp stamp{static_cast<double>(renders * kBlock), now, 1.0};
      countAllocations = true;
      renderer.render(&stamp, kBlock, &list);
      countAllocations = false;
      if (!renderer.isPrimingOutput()) {
        primed = true;
        const double backlog = static_cast<double>(ring.writeHead()) - renderer.shmReadPos();
        minBacklog = std::min(minBacklog, backlog);
        maxBacklog = std::max(maxBacklog, backlog);
      } else if (primed) {
        ++underruns;
      }
      return kHostTicksPerSecond / 1000 + periodTime(0, ++renders, kBlock, 48000.0);
    });

    // The counter itself works:
    allocations = 0;
    countAllocations = true;
    int* volatile probe = new int(1);  // volatile: the allocation cannot be elided
    delete probe;
    countAllocations = false;
    ASSERT_EQ(allocations.load(), 1);

    allocations = 0;
    clock.advance(600 * kHostTicksPerSecond);
    output->stop();
    writer->stop();

    EXPECT_TRUE(primed);
    EXPECT_EQ(underruns, 0);
    EXPECT_GT(minBacklog, 819.0);
    EXPECT_LT(maxBacklog, 3277.0);
    EXPECT_EQ(allocations.load(), 0);
    EXPECT_GT(renders, 56000u);
  }
}

}  // namespace
}  // namespace pelorin::audio
