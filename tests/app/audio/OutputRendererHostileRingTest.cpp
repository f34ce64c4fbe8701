// The render path against rings that misbehave: a driver that restarts its
// write head while we idle, a stall longer than the ring holds at high rates
// and large blocks, and samples that are not numbers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "EqualizerPreset.h"
#include "OutputRenderer.h"
#include "support/MemoryRing.h"

namespace pelorin::audio {
namespace {

using pelorin::testing::MemoryRing;

class OutputRendererHostileRingTest : public ::testing::Test {
 protected:
  OutputRendererHostileRingTest() {
    renderer.attachRing(ring.get());
    renderer.allocateProcBuffer();
  }

  std::vector<float> render(std::uint32_t n) {
    std::vector<float> out(2 * static_cast<std::size_t>(n), 99.0f);
    sim::AudioBufferList list;
    list.numberBuffers = 1;
    list.buffers[0] = {2, static_cast<std::uint32_t>(8 * n), out.data()};
    sim::AudioTimeStamp stamp;
    EXPECT_EQ(renderer.render(&stamp, n, &list), 0);
    return out;
  }

  static bool allZero(const std::vector<float>& v) {
    for (float x : v)
      if (x != 0.0f) return false;
    return true;
  }

  MemoryRing ring;
  RealtimeMirrors mirrors;
  EqualizerFilterBank equalizer{48000.0};
  OutputRenderer renderer{mirrors, equalizer};
};

TEST_F(OutputRendererHostileRingTest, AWriteHeadRestartedWhilePrimingPlaysAgainWithinTheCushion) {
  ring.write(2048);
  for (int block = 0; block < 40; ++block) {  // an application plays
    ring.write(512);
    ASSERT_FALSE(allZero(render(512))) << block;
  }
  for (int block = 0; block < 8; ++block) render(512);  // it stops: underrun, priming
  ASSERT_TRUE(renderer.isPrimingOutput());
  ASSERT_GT(renderer.shmReadHead(), 20000);

  ring.setWriteHead(0);  // the driver was reloaded: a fresh ring
  int silentBlocks = 0;
  bool played = false;
  for (int block = 0; block < 40 && !played; ++block) {
    ring.write(512);
    played = !allZero(render(512));
    if (!played) ++silentBlocks;
  }
  EXPECT_TRUE(played);
  // The block that notices the new head, then the 2048-frame cushion filling
  // from there in blocks of 512: the fifth block plays.
  EXPECT_EQ(silentBlocks, 4);
}

// At 192 kHz with 8192-frame blocks the cushion is 34266 frames, so a resync
// limit of 3c + n lies far beyond the 65536-frame ring.
TEST_F(OutputRendererHostileRingTest, AStallAtHighRatesNeverReadsSlotsTheWriterHasOverwritten) {
  constexpr std::uint32_t n = 8192;
  constexpr std::uint32_t perBlock = n * 4;
  renderer.setDriverSampleRate(192000.0);
  const auto c = OutputRenderer::effectiveCushion(n, 4.0);
  ring.write(static_cast<std::uint32_t>(c));
  for (int block = 0; block < 4; ++block) {
    ASSERT_FALSE(allZero(render(n)));
    ring.write(perBlock);
  }
  ring.write(48000);  // a quarter second of stall at 192 kHz
  const std::int64_t w = ring.writeHead();
  const auto out = render(n);
  ASSERT_FALSE(renderer.isPrimingOutput());
  // Back in step at the cushion behind the write head, at the plain ratio,
  // so every output frame is exactly one ring frame the writer still holds.
  EXPECT_EQ(renderer.lastStep(), 4.0);
  int stale = 0;
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::int64_t frame = w - c + 4 * static_cast<std::int64_t>(i);
    if (out[2 * i] != MemoryRing::sampleOf(frame, 0) || out[2 * i + 1] != MemoryRing::sampleOf(frame, 1)) ++stale;
  }
  EXPECT_EQ(stale, 0);
}

TEST_F(OutputRendererHostileRingTest, BlocksTooLargeForTheRingAreSilenceNotGarbage) {
  renderer.setDriverSampleRate(384000.0);  // F = 8: 8192 frames need 67.5k ring frames
  for (int block = 0; block < 6; ++block) {
    ring.write(65536);
    EXPECT_TRUE(allZero(render(8192))) << block;
  }
}

TEST_F(OutputRendererHostileRingTest, NonFiniteSamplesNeverReachTheSpeakersNorPoisonTheEqualizer) {
  // A boosting equalizer, so the filters keep state between blocks.
  auto bands = defaultBands();
  for (auto& band : bands) band.gain = 6.0f;
  equalizer.updateFilters(bands);
  const float hostile[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity()};
  ring.write(2048);
  render(512);
  for (float bad : hostile) {
    ring.write(512, [bad](std::int64_t k, int c) { return (k + c) % 3 == 0 ? bad : 0.25f; });
    const auto out = render(512);
    for (float x : out) ASSERT_TRUE(std::isfinite(x));
  }
  for (int block = 0; block < 8; ++block) {
    ring.write(512);
    render(512);
  }
  ring.write(512);
  const auto after = render(512);
  int nonZero = 0;
  for (float x : after) {
    ASSERT_TRUE(std::isfinite(x));
    if (x != 0.0f) ++nonZero;
  }
  EXPECT_EQ(nonZero, 1024);  // sound again: the filters kept no NaN
}

// Finite but huge samples (anyone may write the ring): the speakers get full
// scale at most, ordinary samples pass untouched, and the filters do not ring
// on far above full scale once the huge ones are gone.
TEST_F(OutputRendererHostileRingTest, HugeSamplesReachTheSpeakersAtFullScaleAtMostAndLeaveNoTail) {
  auto bands = defaultBands();
  for (auto& band : bands) band.gain = 6.0f;
  equalizer.updateFilters(bands);
  // The same road without the huge samples, for comparison.
  MemoryRing cleanRing;
  EqualizerFilterBank cleanEqualizer{48000.0};
  cleanEqualizer.updateFilters(bands);
  OutputRenderer clean{mirrors, cleanEqualizer};
  clean.attachRing(cleanRing.get());
  clean.allocateProcBuffer();
  auto renderClean = [&](std::uint32_t n) {
    std::vector<float> out(2 * static_cast<std::size_t>(n));
    sim::AudioBufferList list;
    list.numberBuffers = 1;
    list.buffers[0] = {2, static_cast<std::uint32_t>(8 * n), out.data()};
    sim::AudioTimeStamp stamp;
    clean.render(&stamp, n, &list);
    return out;
  };
  const auto quiet = [](std::int64_t k, int c) { return 0.1f * MemoryRing::sampleOf(k, c); };
  ring.write(2048, quiet);
  cleanRing.write(2048, quiet);
  render(512);
  renderClean(512);

  // Each block reaches the output a cushion (four blocks) after it was written.
  for (const float huge : {1e30f, -1e30f, std::numeric_limits<float>::max(), 17.0f, 4.0f}) {
    ring.write(512, [huge](std::int64_t k, int c) { return (k + c) % 5 == 0 ? huge : 0.1f; });
    cleanRing.write(512, quiet);
    float loudest = 0.0f;
    for (int block = 0; block < 5; ++block) {
      for (float x : render(512)) {
        ASSERT_TRUE(std::isfinite(x)) << huge;
        loudest = std::max(loudest, std::fabs(x));
      }
      renderClean(512);
      ring.write(512, quiet);
      cleanRing.write(512, quiet);
    }
    EXPECT_EQ(loudest, OutputRenderer::kFullScale) << huge;
  }
  // A fifth of a second later the two roads sound alike again.
  std::vector<float> out, expected;
  for (int block = 0; block < 20; ++block) {
    ring.write(512, quiet);
    cleanRing.write(512, quiet);
    out = render(512);
    expected = renderClean(512);
  }
  float difference = 0.0f;
  for (std::size_t i = 0; i < out.size(); ++i) difference = std::max(difference, std::fabs(out[i] - expected[i]));
  EXPECT_LT(difference, 1e-3f);
  EXPECT_GT(*std::max_element(expected.begin(), expected.end()), 0.05f);
}

}  // namespace
}  // namespace pelorin::audio
