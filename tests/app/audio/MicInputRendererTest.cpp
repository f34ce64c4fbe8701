/*
 * Calls the microphone capture callback by hand and checks what arrives in a shared ring held in
 * ordinary memory. Each callback pulls mono samples from a fake unit, applies the microphone
 * volume, resamples when capture and target rates differ, and writes the result to each channel of
 * the ring before the write head moves on. The renderer needs its render function and a ring
 * before it produces anything, which the fixture's prepare sets up along with the rates. The
 * renderer, ring and fake keep their state between callbacks, so many checks are relative to an
 * earlier write head.
 */
#include "MicInputRenderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

namespace pelorin::audio {
namespace {

// A microphone ring in ordinary memory, initialised as the driver does.
struct MemoryMicRing {
  MemoryMicRing() : ring(std::make_unique<ring::PelorinSharedMic>()) {
    // Zeroing also puts the write head at frame 0; the header fields are filled in afterwards.
    std::memset(static_cast<void*>(ring.get()), 0, sizeof(ring::PelorinSharedMic));
    ring->capacity = ring::kCapacity;
    ring->channelCount = ring::kChannelCount;
    ring->sampleRate = ring::kInitialSampleRate;
    ring->ready = 1;
  }
  // The head counts frames and is not wrapped at the capacity; wrapping happens when a frame is
  // looked up.
  std::int64_t writeHead() const { return ring::atomicField(ring->writeHead).load(std::memory_order_acquire); }
  float sample(std::int64_t frame, std::uint32_t channel) const {
    // Channels are interleaved: with two channels, frame 3 of channel 1 is at index 3 * 2 + 1 = 7.
    // Capacity and channel count are read from the header each time, so the lookup follows tests
    // that change them.
    const auto slot = static_cast<std::uint64_t>(frame) % ring->capacity;
    return ring->samples[slot * ring->channelCount + channel];
  }
  std::unique_ptr<ring::PelorinSharedMic> ring;
};

// Stands in for the capture unit's render call: hands out `samples` in order.
struct FakeUnit {
  std::vector<float> samples;
  std::size_t next = 0;
  sim::Status failWith = 0;
  int calls = 0;

  static sim::Status render(void* unit, std::uint32_t*, const sim::AudioTimeStamp*, std::uint32_t,
                            std::uint32_t frames, sim::AudioBufferList* data) {
    auto* self = static_cast<FakeUnit*>(unit);
    ++self->calls;
    // A failing call is counted but uses up no samples.
    if (self->failWith != 0) return self->failWith;
    auto* out = static_cast<float*>(data->buffers[0].data);
    // The size is in bytes at 4 per float, so 512 frames need at least 2048.
    EXPECT_GE(data->buffers[0].dataByteSize, frames * 4);
    // Once the samples run out the unit delivers silence, and next stays at the end until a test
    // resets it.
    for (std::uint32_t i = 0; i < frames; ++i)
      out[i] = self->next < self->samples.size() ? self->samples[self->next++] : 0.0f;
    return sim::status::kOk;
  }
};

class MicInputRendererTest : public ::testing::Test {
 protected:
  // Can be called again within a test to start over with other rates; it leaves the ring's
  // contents and write head alone.
  void prepare(double captureRate, double targetRate) {
    renderer.prepare(&FakeUnit::render, &unit, captureRate);
    renderer.setTargetSampleRate(targetRate);
    renderer.attachRing(ring.ring.get());
  }
  void callback(std::uint32_t frames) {
    MicInputRenderer::captureMicInput(&renderer, nullptr, nullptr, 1, frames, nullptr);
  }

  // The renderer is built from mirrors and peak, so both must be declared before it. Tests write
  // the volume into mirrors and read the level from peak.
  RealtimeMirrors mirrors;
  std::atomic<float> peak{0.0f};
  MicInputRenderer renderer{mirrors, peak};
  MemoryMicRing ring;
  FakeUnit unit;
};

TEST_F(MicInputRendererTest, CopiesAtEqualRatesIntoEveryChannelWithTheGain) {
  for (int k = 0; k < 1536; ++k) unit.samples.push_back(static_cast<float>(k) / 2000.0f);
  mirrors.audioMicVolume = 0.5;
  // The rates are 0.4 Hz apart, which counts as equal, so 1536 frames in give exactly 1536 out and
  // the resampling phase stays at 0.
  prepare(48000.0, 48000.4);  // within 0.5 Hz: copied
  for (int block = 0; block < 3; ++block) callback(512);
  ASSERT_EQ(ring.writeHead(), 1536);
  for (int k = 0; k < 1536; ++k) {
    ASSERT_EQ(ring.sample(k, 0), unit.samples[k] * 0.5f) << k;
    ASSERT_EQ(ring.sample(k, 1), ring.sample(k, 0)) << k;
  }
  EXPECT_EQ(renderer.resamplePhase(), 0.0);
  EXPECT_EQ(renderer.inputCbCount(), 3);
}

TEST_F(MicInputRendererTest, ResamplesLinearlyAcrossBlockBoundaries) {
  // A ramp stays a ramp under linear interpolation: output j must be the
  // input at position j × 44100 / 48000, also between two blocks.
  for (int k = 0; k < 44100; ++k) unit.samples.push_back(static_cast<float>(k) * 1e-5f);
  prepare(44100.0, 48000.0);
  // Uneven sizes move the block boundary around. A block of one frame holds no interval of its own
  // and can only finish the one begun by the sample before it.
  const std::uint32_t blocks[] = {511, 1, 100, 4096, 7, 2};
  std::uint32_t consumed = 0;
  // No block exceeds 4096 frames, so this condition keeps each callback within the prepared ramp;
  // silence after its end would break the check.
  for (int round = 0; consumed + 4096 < unit.samples.size(); ++round) {
    const std::uint32_t n = blocks[round % 6];
    callback(n);
    consumed += n;
  }
  // Each output advances 0.91875 input samples. After 511 inputs the last position is 510, and 510
  // / 0.91875 = 555.1 rounds up to 556 outputs, numbered 0 to 555.
  const double step = 44100.0 / 48000.0;
  // Positions up to the last full interval are written; the rest waits for the next block.
  const auto expected = static_cast<std::int64_t>(std::ceil((consumed - 1) / step));
  ASSERT_EQ(ring.writeHead(), expected);
  for (std::int64_t j = 0; j < expected; ++j) {
    // The tolerance is a fifth of the ramp's rise per input sample, so an output taken one input
    // sample off would fail.
    ASSERT_NEAR(ring.sample(j, 0), static_cast<float>(j * step * 1e-5), 2e-6) << j;
    ASSERT_EQ(ring.sample(j, 1), ring.sample(j, 0)) << j;
  }
  // The last input sample is kept as the left end of the interval that reaches into the next
  // block.
  EXPECT_EQ(renderer.resampleLastSample(), unit.samples[consumed - 1]);
}

TEST_F(MicInputRendererTest, WritesAboutTheTargetRatesFramesPerSecond) {
  unit.samples.assign(44100, 0.25f);
  prepare(44100.0, 48000.0);
  // 100 blocks of 441 frames are one second of input. The final interval is still open, so 47999
  // frames are expected, hence the tolerance of one.
  for (int block = 0; block < 44100 / 441; ++block) callback(441);
  EXPECT_NEAR(static_cast<double>(ring.writeHead()), 48000.0, 1.0);
}

TEST_F(MicInputRendererTest, TheMicrophoneVolumeActsClampedToZeroToOne) {
  const struct {
    double volume;
    float gain;
  } cases[] = {{0.0, 0.0f}, {0.25, 0.25f}, {1.7, 1.0f}, {-1.0, 0.0f}, {std::numeric_limits<double>::quiet_NaN(), 0.0f}};
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.volume);
    mirrors.audioMicVolume = tc.volume;
    unit.samples.assign(256, 0.8f);
    // Rewinds the fake so that this case gets its own 256 samples; the ring is not cleared, so the
    // check starts at the head saved below.
    unit.next = 0;
    prepare(48000.0, 48000.0);
    const std::int64_t before = ring.writeHead();
    callback(256);
    ASSERT_EQ(ring.writeHead(), before + 256);  // the ring keeps advancing, silence included
    for (std::int64_t k = before; k < before + 256; ++k) ASSERT_EQ(ring.sample(k, 0), 0.8f * tc.gain);
  }
}

TEST_F(MicInputRendererTest, AZeroFrameBlockWritesNothingAndKeepsTheInterpolator) {
  unit.samples.assign(1000, 0.5f);
  // Rates that need resampling, so that the phase and the last sample hold something an empty
  // block could disturb.
  prepare(44100.0, 48000.0);
  callback(300);
  const double phase = renderer.resamplePhase();
  const float last = renderer.resampleLastSample();
  const std::int64_t head = ring.writeHead();
  callback(0);
  EXPECT_EQ(ring.writeHead(), head);
  EXPECT_EQ(renderer.resamplePhase(), phase);
  EXPECT_EQ(renderer.resampleLastSample(), last);
}

// The samples needed are capacity times channels: four channels at half the capacity need as many
// as two at full capacity, while three at full capacity need more.
TEST_F(MicInputRendererTest, WritesOnlyWhereTheHeaderFitsTheFile) {
  const struct {
    const char* name;
    std::uint32_t capacity, channels, ready;
    bool written;
  } cases[] = {
      {"not ready", ring::kCapacity, 2, 0, false},
      {"no capacity", 0, 2, 1, false},
      {"no channels", ring::kCapacity, 0, 1, false},
      {"three channels overflow the file", ring::kCapacity, 3, 1, false},
      {"huge capacity", 0xFFFFFFFFu, 2, 1, false},
      {"four channels of half the capacity fit", ring::kCapacity / 2, 4, 1, true},
  };
  unit.samples.assign(100000, 0.5f);
  prepare(48000.0, 48000.0);
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    // The header changes after the ring was attached, so the renderer has to check it in each
    // callback and not only when attaching.
    ring.ring->capacity = tc.capacity;
    ring.ring->channelCount = tc.channels;
    ring.ring->ready = tc.ready;
    const std::int64_t head = ring.writeHead();
    const std::int64_t callbacks = renderer.inputCbCount();
    callback(512);
    EXPECT_EQ(ring.writeHead(), tc.written ? head + 512 : head);
    // A block refused because of the header does not count as a callback either.
    EXPECT_EQ(renderer.inputCbCount(), tc.written ? callbacks + 1 : callbacks);
    if (tc.written)
      for (std::uint32_t c = 0; c < tc.channels; ++c) EXPECT_EQ(ring.sample(head + 511, c), 0.5f);
  }
}

TEST_F(MicInputRendererTest, ADamagedWriteHeadStillLandsInsideTheRing) {
  unit.samples.assign(4096, 0.5f);
  prepare(48000.0, 48000.0);
  // A head of -5 must become 507. The other start passes the largest signed value, so the expected
  // sum is formed in unsigned arithmetic, where wrapping is defined.
  for (std::int64_t head : {std::int64_t{-5}, std::numeric_limits<std::int64_t>::max() - 10}) {
    ring::atomicField(ring.ring->writeHead).store(head);
    callback(512);  // the sanitizer build sees any write outside the ring
    EXPECT_EQ(static_cast<std::uint64_t>(ring.writeHead()), static_cast<std::uint64_t>(head) + 512);
  }
}

TEST_F(MicInputRendererTest, TheScratchBufferFitsTheDevicesLargestBlock) {
  unit.samples.assign(8192, 0.25f);
  renderer.prepare(&FakeUnit::render, &unit, 48000.0, 8192);
  renderer.attachRing(ring.ring.get());
  EXPECT_EQ(renderer.scratchFrames(), 8192u);
  callback(8192);
  EXPECT_EQ(renderer.renderFailCount(), 0);
  EXPECT_EQ(ring.writeHead(), 8192);
  EXPECT_EQ(ring.sample(8191, 1), 0.25f);
  // A later prepare with a smaller block keeps the larger buffer; only release lets the size
  // return to the default.
  renderer.prepare(&FakeUnit::render, &unit, 48000.0, 16);  // never smaller than the default
  EXPECT_EQ(renderer.scratchFrames(), 8192u);
  renderer.release();
  renderer.prepare(&FakeUnit::render, &unit, 48000.0, 16);
  EXPECT_EQ(renderer.scratchFrames(), MicInputRenderer::kScratchFrames);
}

TEST_F(MicInputRendererTest, FailedRendersAndOversizedBlocksAreCountedAndLoggedEvery200th) {
  auto logs = std::make_shared<log::CaptureSink>();
  log::setSink(logs);
  prepare(48000.0, 48000.0);
  unit.failWith = -66753;
  // The first failure of a run is logged and then each 200th after it, so these 400 calls log
  // numbers 1 and 201. The oversized block below is number 401 and gives the third message, with
  // its own status.
  for (int i = 0; i < 400; ++i) callback(512);
  unit.failWith = 0;
  callback(MicInputRenderer::kScratchFrames + 1);  // never rendered past the scratch buffer
  // Still 400: the oversized block was turned away before the unit was called, though it counts as
  // a failure and as a callback.
  EXPECT_EQ(unit.calls, 400);
  EXPECT_EQ(renderer.renderFailCount(), 401);
  EXPECT_EQ(renderer.inputCbCount(), 401);
  EXPECT_EQ(ring.writeHead(), 0);
  // Messages from the callback reach the sink only when drained, so this must happen before the
  // sink is removed.
  log::drainRealtime();
  log::setSink(nullptr);
  EXPECT_EQ(logs->messages(),
            (std::vector<std::string>{
                "Mic capture: AudioUnitRender failed: -66753 (mic permission denied or device unavailable?)",
                "Mic capture: AudioUnitRender failed: -66753 (mic permission denied or device unavailable?)",
                "Mic capture: AudioUnitRender failed: -10874 (mic permission denied or device unavailable?)"}));
  // Exactly the scratch size is the largest block accepted.
  callback(MicInputRenderer::kScratchFrames);
  EXPECT_EQ(renderer.renderFailCount(), 0);  // a good render clears the run
  EXPECT_EQ(ring.writeHead(), MicInputRenderer::kScratchFrames);
}

TEST_F(MicInputRendererTest, ThePeakIsSmoothedOnEveryEighthCallback) {
  mirrors.audioMicVolume = 0.5;
  unit.samples.assign(16 * 64, 0.0f);
  unit.samples[10] = -0.8f;       // callback 0
  unit.samples[64 + 3] = 1.0f;    // callback 1: not sampled
  unit.samples[8 * 64 + 5] = 0.6f;  // callback 8
  prepare(48000.0, 48000.0);
  callback(64);
  // Each measured peak is blended as 0.7 * old + 0.3 * new. The loudest sample, -0.8, counts by
  // magnitude and after the 0.5 volume is 0.4, so the level becomes 0.12.
  EXPECT_FLOAT_EQ(peak.load(), 0.3f * 0.4f);
  for (int i = 1; i < 8; ++i) callback(64);
  EXPECT_FLOAT_EQ(peak.load(), 0.3f * 0.4f);
  callback(64);
  // Callback 8 peaks at 0.6 * 0.5 = 0.3, giving 0.7 * 0.12 + 0.3 * 0.3 = 0.174. The full-scale
  // sample in callback 1 leaves no trace.
  EXPECT_FLOAT_EQ(peak.load(), 0.7f * 0.3f * 0.4f + 0.3f * 0.3f);
}

TEST_F(MicInputRendererTest, DoesNothingUntilPreparedOrAfterRelease) {
  callback(512);
  EXPECT_EQ(renderer.inputCbCount(), 0);
  prepare(48000.0, 48000.0);
  // After release the callback must no longer reach the unit, although its address was handed over
  // in prepare.
  renderer.release();
  EXPECT_FALSE(renderer.isPrepared());
  callback(512);
  EXPECT_EQ(unit.calls, 0);
  EXPECT_EQ(ring.writeHead(), 0);
}

TEST_F(MicInputRendererTest, SettingsChangeWhileTheCallbackRuns) {
  // 2000 blocks of 512 frames use 1024000 samples, fewer than the 1048576 prepared.
  unit.samples.assign(1 << 20, 0.5f);
  prepare(44100.0, 48000.0);
  std::atomic<bool> done{false};
  std::thread audio([&] {
    for (int i = 0; i < 2000; ++i) callback(512);
    done = true;
  });
  for (int i = 0; !done.load(); ++i) {
    // Both targets differ from the 44100 Hz capture rate, so the resampler stays in use while its
    // step changes; the volume moves through 0, 0.5 and 1.
    renderer.setTargetSampleRate(i % 2 ? 48000.0 : 96000.0);
    mirrors.audioMicVolume.store(i % 3 / 2.0);
    (void)renderer.renderFailCount();
    (void)peak.load();
  }
  audio.join();
  EXPECT_EQ(renderer.inputCbCount(), 2000);
}

}  // namespace
}  // namespace pelorin::audio
