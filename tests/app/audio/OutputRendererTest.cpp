/*
 * Drives an OutputRenderer block by block from an in-memory ring and checks the samples it writes,
 * its read position and its priming state. The fixture attaches the ring and allocates the work
 * buffer before the first block; after that a test writes frames to the ring, calls render() and
 * compares the output. The tests change volume, mute, stem and reverb switches through the shared
 * mirrors between blocks. How many frames are written before each block matters, because the
 * backlog decides whether the renderer stays silent, resynchronises or bends its read ratio. The
 * closing test runs two renderers side by side on one ring.
 */
#include "OutputRenderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "EqualizerPreset.h"
#include "support/MemoryRing.h"

namespace pelorin::audio {
namespace {

using pelorin::testing::MemoryRing;

// Must differ from zero, or allZero() could not tell a silenced sample from one the renderer
// skipped.
constexpr float kGarbage = 99.0f;

class OutputRendererTest : public ::testing::Test {
 protected:
  OutputRendererTest() {
    // Enabled but neutral: every band bypassed, global gain 0 dB.
    auto bands = defaultBands();
    for (auto& band : bands) band.bypass = true;
    equalizer.updateFilters(bands);
    renderer.attachRing(ring.get());
    renderer.allocateProcBuffer();
  }

  // Renders n frames into a buffer pre-filled with garbage, so untouched
  // samples show up.
  std::vector<float> render(std::uint32_t n) {
    // The two extra floats keep the vector non-empty, so render(0) still passes a real pointer.
    std::vector<float> out(2 * static_cast<std::size_t>(n) + 2, kGarbage);
    sim::AudioBufferList list;
    list.numberBuffers = 1;
    // Two interleaved channels of 4-byte floats make 8 bytes a frame: 512 frames give 4096 bytes.
    list.buffers[0] = {2, static_cast<std::uint32_t>(8 * n), out.data()};
    sim::AudioTimeStamp stamp;
    EXPECT_EQ(renderer.render(&stamp, n, &list), 0);
    // Drops the two extra floats, which would otherwise make allZero() fail on a silent block.
    out.resize(2 * static_cast<std::size_t>(n));
    return out;
  }

  // NaN counts as sound here because it compares unequal to zero; negative zero and an empty
  // vector count as silence.
  static bool allZero(const std::vector<float>& v) {
    for (float x : v)
      if (x != 0.0f) return false;
    return true;
  }

  // Frames written but not yet played. It is a double because the read position can stand between
  // two frames when the step is not a whole number.
  double backlog() { return static_cast<double>(ring.writeHead()) - renderer.shmReadPos(); }

  // Primes with exactly the cushion and plays one block of n frames at the
  // steady ratio; afterwards the backlog is cushion - n * F.
  void primeAndPlay(std::uint32_t n) {
    ring.write(static_cast<std::uint32_t>(OutputRenderer::effectiveCushion(n, 1.0)));
    render(n);
    ASSERT_FALSE(renderer.isPrimingOutput());
  }

  MemoryRing ring;
  // The renderer works on these mirrors and the equalizer for its whole life, so both are declared
  // before it: members are built in this order and destroyed in reverse.
  RealtimeMirrors mirrors;
  EqualizerFilterBank equalizer{48000.0};
  OutputRenderer renderer{mirrors, equalizer};
};

TEST_F(OutputRendererTest, StaysSilentUntilTheCushionIsFullThenStartsExactlyBehindTheWriteHead) {
  // One frame short of the 2048-frame cushion for 512-frame blocks. The silent block must not
  // count as a callback either, since the peak meter's rhythm starts from callback 0.
  ring.write(2047);
  EXPECT_TRUE(allZero(render(512)));
  EXPECT_TRUE(renderer.isPrimingOutput());
  EXPECT_EQ(renderer.outputCbCount(), 0);

  // This frame completes the cushion. Reading starts at write head 2048 minus cushion 2048, that
  // is at frame 0, so output frame i must equal ring frame i.
  ring.write(1);
  const auto out = render(512);
  EXPECT_FALSE(renderer.isPrimingOutput());
  EXPECT_EQ(renderer.lastStep(), 1.0);
  for (std::uint32_t i = 0; i < 512; ++i) {
    ASSERT_EQ(out[2 * i], MemoryRing::sampleOf(i, 0)) << i;
    ASSERT_EQ(out[2 * i + 1], MemoryRing::sampleOf(i, 1)) << i;
  }
}

TEST_F(OutputRendererTest, PassesTheRingThroughBitForBitAtASteadyBacklogOfTheCushion) {
  ring.write(2048);
  std::int64_t expectedFrame = 0;
  for (int block = 0; block < 300; ++block) {
    // Each block plays 512 frames and this write replaces them, so the backlog is back at 2048
    // before every render and the step stays at exactly 1.0.
    if (block > 0) ring.write(512);
    ASSERT_EQ(backlog(), 2048.0);
    const auto out = render(512);
    ASSERT_EQ(renderer.lastStep(), 1.0);
    // expectedFrame runs on across blocks, so a frame skipped or repeated at a block border fails
    // the comparison as well.
    for (std::uint32_t i = 0; i < 512; ++i, ++expectedFrame) {
      ASSERT_EQ(out[2 * i], MemoryRing::sampleOf(expectedFrame, 0)) << block << ":" << i;
      ASSERT_EQ(out[2 * i + 1], MemoryRing::sampleOf(expectedFrame, 1)) << block << ":" << i;
    }
  }
}

TEST_F(OutputRendererTest, ResynchronisesWhenFarBehindOrAheadAndOtherwiseClampsTheRatio) {
  struct Case {
    const char* name;
    double backlog;  // before the block
    bool resync;
    double step;
  };
  const double c = 2048, n = 512;
  // The expected step is 1 + (backlog - c) / c * 0.05, held between 0.97 and 1.03. A backlog of
  // 6656 would give 1.1125 and is clamped to 1.03; 800 would give 0.9695 and is clamped to 0.97;
  // 2458 gives about 1.01. One frame more than 6656 resynchronises instead.
  const Case cases[] = {
      {"just beyond 3c + n", 3 * c + n + 1, true, 1.0},
      {"exactly 3c + n", 3 * c + n, false, 1.03},
      {"negative (ring restarted)", -100, true, 1.0},
      {"a little above the cushion", c + 410, false, 1 + 410 / c * 0.05},
      {"a little below the cushion", c - 410, false, 1 - 410 / c * 0.05},
      {"lower clamp", 800, false, 0.97},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    MemoryRing fresh;
    renderer.attachRing(fresh.get());
    renderer.setPriming();
    fresh.write(2048);
    render(512);  // primed; backlog now 1536
    // The read position is 512 now, so the head that yields the wanted backlog is 2048 + backlog -
    // 1536. A backlog of 800 puts it at 1312, and one of -100 at 412.
    const std::int64_t w = fresh.writeHead() + static_cast<std::int64_t>(tc.backlog - 1536);
    // Writing can only move the head forward; a backlog under 1536 needs the head set back by
    // hand.
    if (tc.backlog >= 1536)
      fresh.write(static_cast<std::uint32_t>(w - fresh.writeHead()));
    else
      fresh.setWriteHead(w);
    const auto out = render(512);
    EXPECT_FALSE(renderer.isPrimingOutput());
    EXPECT_NEAR(renderer.lastStep(), tc.step, 1e-12);
    if (tc.resync) {
      // A resync restarts reading at w - 2048 and then plays 512 frames at step 1, so the position
      // ends at w - 1536.
      EXPECT_DOUBLE_EQ(renderer.shmReadPos(), static_cast<double>(w) - c + n);
    }
    // With the restarted ring w is 412, and reading starts at -1636, before the first written
    // frame, where there is no known sample to compare.
    if (tc.resync && tc.backlog > 0) {
      EXPECT_EQ(out[0], MemoryRing::sampleOf(w - 2048, 0));
    }
  }
}

TEST_F(OutputRendererTest, UnderrunsAtNTimes103TimesFPlus2AndWaitsForAFreshCushion) {
  renderer.setDriverSampleRate(96000.0);  // F = 2: limit 512 * 1.03 * 2 + 2 = 1056.72
  // A backlog of 1024 + 33 = 1057 is just above the limit and plays; 1056 is just below it and
  // must give silence.
  for (auto [extra, plays] : {std::pair{33u, true}, std::pair{32u, false}}) {
    SCOPED_TRACE(extra);
    MemoryRing fresh;
    renderer.attachRing(fresh.get());
    renderer.setPriming();
    fresh.write(2048);
    render(512);  // consumes 1024 ring frames: backlog 1024
    ASSERT_DOUBLE_EQ(fresh.writeHead() - renderer.shmReadPos(), 1024.0);
    fresh.write(extra);
    EXPECT_EQ(allZero(render(512)), !plays);
    EXPECT_EQ(renderer.isPrimingOutput(), !plays);
    if (plays) continue;
    // An underrun gives up the 1056 frames still waiting by moving the read head to the write
    // head. Only new frames count towards the next cushion, so 2047 of them stay silent and the
    // next one starts playback.
    EXPECT_EQ(renderer.shmReadHead(), fresh.writeHead());
    fresh.write(2047);
    EXPECT_TRUE(allZero(render(512)));
    fresh.write(1);
    EXPECT_FALSE(allZero(render(512)));
  }
}

TEST_F(OutputRendererTest, RateFactorFollowsPlausibleDriverRatesOnly) {
  // A plausible rate is divided by 48000, so 44100 gives 0.91875. Anything else falls back to 1.
  // The lower bound itself is excluded: 8000 gives 1 while 8001 gives its own ratio.
  const std::pair<double, double> cases[] = {{48000, 1},         {96000, 2},    {44100, 0.91875}, {0, 1},
                                             {8000, 1},          {400000, 1},   {8001, 8001 / 48000.0},
                                             {std::nan(""), 1}, {-48000, 1}};
  for (auto [rate, factor] : cases) EXPECT_DOUBLE_EQ(OutputRenderer::rateFactor(rate), factor) << rate;

  // The cushion must cover the worst-case need of a block, frames * factor * 1.03 + 2. For 1987
  // frames at factor 1 that is 2048.61, just over 2048, so the cushion grows. 512 frames at factor
  // 4 read as much of the ring as 2048 frames at factor 1 and get the same cushion.
  const struct {
    std::uint32_t frames;
    double factor;
    std::int64_t cushion;
  } cushions[] = {{512, 1, 2048}, {512, 2, 2048}, {512, 4, 2624}, {2048, 1, 2624}, {1987, 1, 2561}, {1, 1, 2048}};
  for (auto tc : cushions)
    EXPECT_EQ(OutputRenderer::effectiveCushion(tc.frames, tc.factor), tc.cushion) << tc.frames << "@" << tc.factor;
}

// Blocks that need more than 2048 frames must still play once primed.
TEST_F(OutputRendererTest, PlaysAfterPrimingWhenABlockNeedsMoreThanTheNominalCushion) {
  const struct {
    double rate;
    std::uint32_t frames;
  } cases[] = {{192000, 512}, {48000, 2048}, {48000, 1987}, {96000, 4096}};
  for (auto tc : cases) {
    SCOPED_TRACE(std::to_string(tc.rate) + " Hz, " + std::to_string(tc.frames) + " frames");
    MemoryRing fresh;
    renderer.attachRing(fresh.get());
    renderer.setPriming();
    renderer.setDriverSampleRate(tc.rate);
    // The ring frames a block uses at step 1, so supply matches demand: 512 frames at 192000 Hz
    // take 2048.
    const auto perBlock = static_cast<std::uint32_t>(tc.frames * tc.rate / 48000.0);
    int silentAfterPriming = 0;
    bool primed = false;
    for (int block = 0; block < 200; ++block) {
      fresh.write(perBlock);
      const bool silent = allZero(render(tc.frames));
      // Stays true once playback has begun, so the silent blocks before it are not counted but a
      // later return to priming is.
      primed = primed || !renderer.isPrimingOutput();
      if (primed && (silent || renderer.isPrimingOutput())) ++silentAfterPriming;
    }
    EXPECT_TRUE(primed);
    EXPECT_EQ(silentAfterPriming, 0);
  }
}

TEST_F(OutputRendererTest, ProcessesBlocksLongerThanTheWorkBufferInContinuingSlices) {
  constexpr std::uint32_t n = 6000;
  // 6000 frames need up to 6182 ring frames, so the usual 2048 would never let this block play.
  ring.write(static_cast<std::uint32_t>(OutputRenderer::effectiveCushion(n, 1.0)));
  // Counts on through slices and blocks alike: a slice that began again at the start of its block
  // would repeat frames and fail here.
  std::int64_t expectedFrame = 0;
  for (int block = 0; block < 5; ++block) {
    if (block > 0) ring.write(n);
    const auto out = render(n);
    ASSERT_EQ(renderer.lastStep(), 1.0);
    for (std::uint32_t i = 0; i < n; ++i, ++expectedFrame) {
      ASSERT_EQ(out[2 * i], MemoryRing::sampleOf(expectedFrame, 0)) << block << ":" << i;
      ASSERT_EQ(out[2 * i + 1], MemoryRing::sampleOf(expectedFrame, 1)) << block << ":" << i;
    }
  }
}

TEST_F(OutputRendererTest, AppliesVolumeLimitAndBalanceWithTheRenderSideClamps) {
  // The gain is the smaller of volume and limit, held between 0 and 1.5; NaN counts as 0. Balance
  // is held between -1 and 1, with NaN as centre, and turns down only the opposite side: 0.5
  // leaves the right alone and halves the left. The rows share one renderer, so the row after a
  // NaN volume also shows that the ramp recovers from it.
  const struct {
    const char* name;
    double volume, maxVolume, balance;
    float left, right;
  } cases[] = {
      {"unity", 1, 1, 0, 0.5f, 0.5f},
      {"volume above the limit", 1.5, 1.0, 0, 0.5f, 0.5f},
      {"limit above the volume", 0.5, 1.0, 0, 0.25f, 0.25f},
      {"balance full left", 1, 1, -1, 0.5f, 0.0f},
      {"balance half right", 1, 1, 0.5, 0.25f, 0.5f},
      {"balance out of range", 1, 1, 5, 0.0f, 0.5f},
      {"balance NaN", 1, 1, std::nan(""), 0.5f, 0.5f},
      {"volume NaN", std::nan(""), 1, 0, 0.0f, 0.0f},
      {"gain above 1.5", 4, 4, 0, 0.75f, 0.75f},
      {"negative gain", -1, 1, 0, 0.0f, 0.0f},
  };
  auto half = [](std::int64_t, int) { return 0.5f; };
  ring.write(2048, half);
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    mirrors.audioVolume = tc.volume;
    mirrors.audioMaxVolume = tc.maxVolume;
    mirrors.audioBalance = tc.balance;
    ring.write(512, half);
    render(512);  // ramps to the new gain
    ring.write(512, half);
    const auto out = render(512);
    EXPECT_EQ(out[0], tc.left);
    EXPECT_EQ(out[1], tc.right);
    // Samples 1022 and 1023 are the last frame. Equal values at both ends of the block show that
    // the ramp has finished.
    EXPECT_EQ(out[1022], tc.left);
    EXPECT_EQ(out[1023], tc.right);
  }
}

TEST_F(OutputRendererTest, MuteRampsToSilenceWithinOneBlockWhileTheMeterKeepsThePreVolumeLevel) {
  auto half = [](std::int64_t, int) { return 0.5f; };
  ring.write(2048, half);
  render(512);
  mirrors.audioMuted = true;
  ring.write(512, half);
  const auto ramp = render(512);
  // The ramp takes its first step on the first frame: the gain there is 511/512, and the last
  // frame lands exactly on zero.
  EXPECT_NEAR(ramp[0], 0.5f * (1.0f - 1.0f / 512), 1e-6);
  EXPECT_EQ(ramp[1022], 0.0f);
  for (std::uint32_t i = 1; i < 512; ++i) ASSERT_LE(ramp[2 * i], ramp[2 * i - 2]);
  // The meter moves 30 % of the way on every eighth callback. Callback 0 and callbacks 8 to 64
  // make nine updates, which reach 0.5 * (1 - 0.7^9), about 0.48.
  for (int block = 0; block < 64; ++block) {
    ring.write(512, half);
    ASSERT_TRUE(allZero(render(512)));
  }
  EXPECT_GT(renderer.outputPeak(), 0.45f);  // meter converges on 0.5 although muted

  mirrors.audioMuted = false;
  // The backlog is 1537 here, so the step is below 1 and the renderer reads between frames. The
  // constant source keeps the expected sample at exactly 0.5.
  ring.write(1, half);
  const auto one = render(1);  // n = 1: straight to the target
  EXPECT_EQ(one[0], 0.5f);
  render(0);
  EXPECT_EQ(renderer.smoothedVolume(), 1.0f);
  mirrors.audioVolume = 0.25;
  render(0);  // n = 0 writes nothing but takes the target
  EXPECT_EQ(renderer.smoothedVolume(), 0.25f);
}

TEST_F(OutputRendererTest, UpdatesThePeakOnEveryEighthCallbackOnly) {
  // The loudest sample is negative and only on the left, so the expected peak of 0.8 needs
  // magnitudes and the maximum over the channels.
  auto level = [](std::int64_t k, int c) { return c == 0 ? (k % 2 ? -0.8f : 0.2f) : 0.1f; };
  ring.write(2048, level);
  render(512);  // callback 0: measured
  const float first = renderer.outputPeak();
  EXPECT_FLOAT_EQ(first, 0.8f * 0.3f);
  for (int cb = 1; cb < 8; ++cb) {
    ring.write(512, level);
    render(512);
    EXPECT_EQ(renderer.outputPeak(), first) << cb;
  }
  ring.write(512, level);
  render(512);  // callback 8
  // The old value keeps 70 %: 0.24 * 0.7 + 0.8 * 0.3 = 0.408.
  EXPECT_FLOAT_EQ(renderer.outputPeak(), first * 0.7f + 0.8f * 0.3f);
}

// Plays all three stages in one object, so their calls land in a single list that shows the order.
// The two process() overloads differ by arguments: two channels for the effects, one read-only
// channel for the spectrum.
class RecordingStages : public ReverbRenderStage, public EffectChainStage, public SpectrumStage {
 public:
  std::vector<std::string> calls;
  ReverbInputContext lastInput;
  sim::AudioBufferList lastBuffers;
  std::vector<float> spectrumInput;

  void render(const sim::AudioTimeStamp&, const ReverbInputContext& input, sim::AudioBufferList& buffers) noexcept
      override {
    calls.push_back("reverb");
    lastInput = input;
    lastBuffers = buffers;
    // Changes the left channel only. The order also shows in the numbers: silence becomes (0 + 1)
    // * 0.5 = 0.5, whereas effects before reverb would leave 1.0.
    for (std::uint32_t i = 0; i < input.frameCount; ++i) input.left[i] += 1.0f;
  }
  void process(float* left, float* right, std::uint32_t frames) noexcept override {
    calls.push_back("effects");
    for (std::uint32_t i = 0; i < frames; ++i) left[i] *= 0.5f, right[i] *= 0.5f;
  }
  void process(const float* left, std::uint32_t frames) noexcept override {
    calls.push_back("spectrum");
    spectrumInput.assign(left, left + frames);
  }
};

TEST_F(OutputRendererTest, RunsReverbEffectsAndSpectrumInOrderAndReverbOnlyWhileSwitchedOn) {
  RecordingStages stages;
  renderer.setReverbStage(&stages);
  renderer.setEffectChain(&stages);
  renderer.setSpectrum(&stages);
  mirrors.audioVolume = 0.5;
  auto zero = [](std::int64_t, int) { return 0.0f; };
  ring.write(2048 + 512, zero);
  render(512);
  EXPECT_EQ(stages.calls, (std::vector<std::string>{"effects", "spectrum"}));

  stages.calls.clear();
  mirrors.audioSpatialEnabled = true;
  ring.write(512, zero);
  render(512);
  ring.write(512, zero);
  const auto played = render(512);
  EXPECT_EQ(stages.calls.size(), 6u);
  EXPECT_EQ(stages.calls[0], "reverb");
  EXPECT_EQ(stages.lastInput.frameCount, 512u);
  // The reverb gets one mono buffer per channel, 512 * 4 = 2048 bytes each, pointing at the same
  // samples as the input context, so it works in place.
  EXPECT_EQ(stages.lastBuffers.numberBuffers, 2u);
  EXPECT_EQ(stages.lastBuffers.buffers[0].data, stages.lastInput.left);
  EXPECT_EQ(stages.lastBuffers.buffers[1].data, stages.lastInput.right);
  EXPECT_EQ(stages.lastBuffers.buffers[0].dataByteSize, 4u * 512);
  EXPECT_EQ(stages.lastBuffers.buffers[0].numberChannels, 1u);
  // reverb (+1) then effects (x0.5): the spectrum sees 0.5, the output 0.25.
  EXPECT_EQ(stages.spectrumInput[100], 0.5f);
  // The output is interleaved, so index 200 is the left sample of frame 100, the frame checked in
  // the spectrum input above.
  EXPECT_EQ(played[200], 0.25f);
}

TEST_F(OutputRendererTest, LiveStemsPlayDryUntilTheFirstStemsThenSilenceOnShortfall) {
  LiveStemBuffers stems;
  renderer.setStemBuffers(&stems);
  mirrors.audioStemEnabled = true;
  auto dry = [](std::int64_t, int c) { return c == 0 ? 0.25f : -0.25f; };
  ring.write(2048, dry);
  const auto first = render(512);
  EXPECT_EQ(first[0], 0.25f);  // no stems yet: dry
  // The dry signal is recorded for stem separation even while no stems have arrived.
  EXPECT_EQ(stems.inputWritePos.load(), 512);
  EXPECT_EQ(stems.inputSampleCount.load(), 512);
  EXPECT_EQ(stems.inputAccL()[511], 0.25f);
  EXPECT_EQ(stems.inputAccR()[0], -0.25f);

  std::vector<std::vector<float>> planes(8);
  // Planes hold left and right of each stem in turn, so stem s uses planes 2s and 2s + 1. Plane p
  // holds 0.025 * (p + 1), which makes each plane recognisable in the sum.
  for (std::uint32_t p = 0; p < 8; ++p) planes[p].assign(512, 0.025f * static_cast<float>(p + 1));
  std::array<const float*, 8> pointers{};
  for (std::uint32_t p = 0; p < 8; ++p) pointers[p] = planes[p].data();
  // Exactly one block of stems, so the next block has none left and runs short.
  stems.writeStems(pointers, 512);
  stems.setStemGain(1, 0.0f);   // muted stem: skipped
  stems.setStemGain(3, 2.0f);
  ring.write(512, dry);
  const auto mixed = render(512);
  // Left adds planes 0, 4 and twice 6, giving 0.5; right adds planes 1, 5 and twice 7, giving 0.6.
  // Stem 1 and the dry signal must not appear.
  EXPECT_FLOAT_EQ(mixed[0], 0.025f + 0.125f + 2 * 0.175f);
  EXPECT_FLOAT_EQ(mixed[1], 0.05f + 0.15f + 2 * 0.2f);
  EXPECT_TRUE(stems.everHadStems());

  ring.write(512, dry);
  EXPECT_TRUE(allZero(render(512)));  // shortfall after stems: silence, not dry
  EXPECT_EQ(stems.underrunCount(), 1);
  // All three blocks were recorded, including the one that fell silent.
  EXPECT_EQ(stems.inputWritePos.load(), 3 * 512);

  mirrors.audioStemEnabled = false;
  ring.write(512, dry);
  EXPECT_EQ(render(512)[0], 0.25f);
}

TEST_F(OutputRendererTest, BadRingsAndMissingBuffersGiveSilenceAndNeverTouchMemoryOutOfBounds) {
  const struct {
    const char* name;
    std::uint32_t capacity, channels, ready;
    std::int64_t writeHead;
  } cases[] = {
      {"not ready", 65536, 2, 0, 5000},
      {"capacity 0", 0, 2, 1, 5000},
      {"capacity beyond the file", 1u << 20, 2, 1, 5000},
      {"channel count 0", 65536, 0, 1, 5000},
      {"channel count 3", 65536, 3, 1, 5000},
      {"huge write head", 65536, 2, 1, std::numeric_limits<std::int64_t>::max()},
      {"very negative write head", 65536, 2, 1, std::numeric_limits<std::int64_t>::min()},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    MemoryRing bad;
    bad->capacity = tc.capacity;
    bad->channelCount = tc.channels;
    bad->ready = tc.ready;
    renderer.attachRing(bad.get());
    // The renderer is shared by all rows, so each must begin unprimed.
    renderer.setPriming();
    bad.setWriteHead(tc.writeHead);
    EXPECT_TRUE(allZero(render(512)));
    // The second block sees the head jump, backwards for the positive values and forwards for the
    // negative one.
    bad.setWriteHead(tc.writeHead / 2);
    EXPECT_TRUE(allZero(render(512)));
  }

  OutputRenderer unset(mirrors, equalizer);  // no ring, no work buffer
  std::vector<float> out(1024, kGarbage);
  sim::AudioBufferList list;
  list.numberBuffers = 2;
  // Each buffer takes 2048 bytes, 256 stereo frames, and together they cover all of out, so
  // silencing just the first would fail.
  list.buffers[0] = {2, 1024 * 4 / 2, out.data()};
  list.buffers[1] = {2, 1024 * 4 / 2, out.data() + 512};
  EXPECT_EQ(unset.render(nullptr, 256, &list), 0);
  EXPECT_TRUE(allZero(out));
  EXPECT_EQ(unset.render(nullptr, 256, nullptr), 0);

  renderer.attachRing(ring.get());
  // The ring holds more than a full cushion, so the silence below comes from the small buffer and
  // not from priming.
  ring.write(4096);
  std::vector<float> small(100, kGarbage);  // smaller than the block asks for
  list.numberBuffers = 1;
  // 400 bytes hold 50 stereo frames while 512 are asked for; the renderer must go by the byte
  // size.
  list.buffers[0] = {2, 400, small.data()};
  EXPECT_EQ(renderer.render(nullptr, 512, &list), 0);
  EXPECT_TRUE(allZero(small));
}

// The per-sample loops run an AVX2 copy where the processor has it and the
// baseline copy elsewhere; a listener must hear the same bits from either.
// The case reads at a driver rate that needs interpolation, through active
// equalizer bands, with the volume ramping and samples beyond the ring's
// head room, infinite or not numbers at all.
TEST(OutputRendererWideVectors, TheAvx2AndBaselineLoopsGiveTheSameBits) {
  // Each copy has its own equalizer because filters carry state from sample to sample; a shared
  // bank would be advanced twice per block. It is declared before the renderer that uses it.
  struct Copy {
    explicit Copy(RealtimeMirrors& mirrors, bool wide) : renderer(mirrors, equalizer) {
      equalizer.updateFilters(builtInPresets()[3].bands);  // every band active
      used = renderer.useWideVectors(wide);
    }
    EqualizerFilterBank equalizer{48000.0};
    OutputRenderer renderer;
    bool used = false;
  };
  RealtimeMirrors mirrors;
  mirrors.audioBalance = 0.3;
  Copy wide(mirrors, true), baseline(mirrors, false);
  if (!wide.used) GTEST_SKIP() << "this processor has no AVX2";
  ASSERT_FALSE(baseline.used);

  MemoryRing ring;
  // The periods 997 and 1009 do not divide the block length, so the bad samples fall on changing
  // places within a block.
  auto source = [](std::int64_t k, int c) {
    if (k % 997 == 0) return std::numeric_limits<float>::quiet_NaN();
    if (k % 1009 == 0) return c ? -std::numeric_limits<float>::infinity() : 40.0f;
    return 1.5f * MemoryRing::sampleOf(k, c);
  };
  for (Copy* copy : {&wide, &baseline}) {
    copy->renderer.attachRing(ring.get());
    copy->renderer.allocateProcBuffer();
    copy->renderer.setDriverSampleRate(44100);
  }
  ring.write(4096, source);
  std::size_t clamped = 0, sounding = 0;
  for (int block = 0; block < 60; ++block) {
    // The volume steps from 0.4 to 0.9 in tenths, so every tenth block contains a ramp.
    if (block % 10 == 0) mirrors.audioVolume = 0.4 + 0.1 * (block / 10);
    std::vector<float> out[2];
    for (int i = 0; i < 2; ++i) {
      Copy& copy = i == 0 ? wide : baseline;
      out[i].assign(1024, kGarbage);
      sim::AudioBufferList list;
      list.numberBuffers = 1;
      list.buffers[0] = {2, 4096, out[i].data()};
      sim::AudioTimeStamp stamp;
      stamp.sampleTime = 512.0 * block;
      copy.renderer.render(&stamp, 512, &list);
    }
    // Bytes are compared because == would treat 0.0 and -0.0 as equal and a NaN as different from
    // itself.
    ASSERT_EQ(std::memcmp(out[0].data(), out[1].data(), out[0].size() * sizeof(float)), 0) << "block " << block;
    ASSERT_EQ(wide.renderer.shmReadPos(), baseline.renderer.shmReadPos()) << "block " << block;
    for (float x : out[0]) {
      clamped += std::fabs(x) == OutputRenderer::kFullScale;
      sounding += x != 0.0f;
    }
    // At 44100 Hz a block takes about 470.4 ring frames. Alternating 482 and 460 averages 471, so
    // the ring stays supplied while the backlog, and with it the step, keeps moving.
    ring.write(block % 2 ? 460 : 482, source);
  }
  // The case reached the interpolation, the clamps and the ramp.
  EXPECT_NE(wide.renderer.lastStep(), 1.0);
  EXPECT_GT(clamped, 0u);
  // Two silent outputs would match too, so most of the 61440 samples must be non-zero.
  EXPECT_GT(sounding, 50000u);
}

}  // namespace
}  // namespace pelorin::audio
