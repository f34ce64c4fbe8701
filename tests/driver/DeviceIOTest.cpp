// Starting and stopping I/O, the zero time stamps on the host's clock, and
// the write-mix and read-input operations against the ring files.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "DriverHarness.h"

namespace pelorin::driver::testing {
namespace {

// Drives the driver through its operation table as the audio host would, on a clock the tests move
// by hand. DeviceIOTest wraps the calls: stamp reads the zero time stamp, writeMix and readInput
// move interleaved stereo blocks, and writeMicRamp plays the program's side of the microphone
// ring. Positions in both rings are running frame counts that wrap only when turned into a slot.
// Since the ramp gives each frame its own value, a buffer shows which frames were served. The host
// clock counts 1e9 ticks per second.
constexpr double kTicksPerFrame = 1e9 / 48000.0;

struct Stamp {
  double sample;
  std::uint64_t host;
  std::uint64_t seed;
};

class DeviceIOTest : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    initialize();
  }
  Stamp stamp() {
    // The starting values differ from what a stopped, fresh device reports (0, 0, 1), so a field
    // the driver leaves unwritten is noticed.
    Stamp s{-1, 1, 0};
    EXPECT_EQ(ops().GetZeroTimeStamp(driver_, 2, 0, &s.sample, &s.host, &s.seed), status::kNoError);
    return s;
  }
  bool running() { return value<std::uint32_t>(2, property::kDeviceIsRunning) != 0; }
  void writeMix(std::vector<float>& frames) {
    ops().DoIOOperation(driver_, 2, 4, 1, io::kWriteMix, static_cast<std::uint32_t>(frames.size() / 2), nullptr,
                        frames.data(), nullptr);
  }
  std::vector<float> readInput(std::uint32_t frames) {
    // Filled with -1 so that silence proves the driver wrote zeros and did not just leave the
    // buffer alone.
    std::vector<float> out(std::size_t{frames} * 2, -1.0f);
    ops().DoIOOperation(driver_, 2, 3, 1, io::kReadInput, frames, nullptr, out.data(), nullptr);
    return out;
  }
  // The program's microphone writer: frame k holds k + 1 in both channels.
  void writeMicRamp(std::int64_t upTo) {
    auto& mic = micRing();
    const std::int64_t from = ring::atomicField(mic.writeHead).load();
    for (std::int64_t k = from; k < upTo; ++k) {
      const auto slot = static_cast<std::size_t>(k % 65536);
      mic.samples[slot * 2] = mic.samples[slot * 2 + 1] = static_cast<float>(k + 1);
    }
    // Published only after the samples are in place; the release order keeps a reader that
    // acquires the new head from seeing older samples.
    ring::atomicField(mic.writeHead).store(upTo, std::memory_order_release);
  }
  static bool silent(const std::vector<float>& buffer) {
    return std::all_of(buffer.begin(), buffer.end(), [](float s) { return s == 0.0f; });
  }
  // True when `buffer` holds the ramp frames first … first + n - 1.
  static bool holdsRamp(const std::vector<float>& buffer, std::int64_t first) {
    for (std::size_t i = 0; i < buffer.size() / 2; ++i) {
      const auto expected = static_cast<float>(first + static_cast<std::int64_t>(i) + 1);
      if (buffer[i * 2] != expected || buffer[i * 2 + 1] != expected) return false;
    }
    return true;
  }
};

TEST_F(DeviceIOTest, ClientsAreCountedAndEachStartFromStoppedReanchorsWithANewSeed) {
  const Stamp before = stamp();
  EXPECT_EQ(before.sample, 0.0);
  EXPECT_EQ(before.host, 0u);
  EXPECT_EQ(before.seed, 1u);
  EXPECT_TRUE(host_.logged("PelorinDriver: GetZTS NOT running, returning zeros (count=1)"));

  const std::uint64_t anchor = host_.now;
  EXPECT_EQ(ops().StartIO(driver_, 2, 11), status::kNoError);
  // Time moves between the two starts, so a second client that wrongly moved the anchor would show
  // in the host time below.
  host_.now += 1'000'000;
  EXPECT_EQ(ops().StartIO(driver_, 2, 12), status::kNoError);
  EXPECT_TRUE(host_.logged("PelorinDriver: StartIO called! count=2 device=2 client=12"));
  // Stopping the first client must leave the device running for the second, with the anchor and
  // seed of the first start.
  EXPECT_EQ(ops().StopIO(driver_, 2, 11), status::kNoError);
  EXPECT_TRUE(running());
  Stamp s = stamp();
  EXPECT_EQ(s.host, anchor);
  EXPECT_EQ(s.seed, 2u);

  EXPECT_EQ(ops().StopIO(driver_, 2, 12), status::kNoError);
  EXPECT_FALSE(running());
  s = stamp();
  EXPECT_EQ(s.host, 0u);
  // Stopping clears the times but keeps the seed; only the next start from stopped raises it.
  EXPECT_EQ(s.seed, 2u);
  EXPECT_EQ(ops().StopIO(driver_, 2, 12), status::kNoError);  // one too many: still stopped

  host_.now += 5'000'000;
  // Also shows that the extra stop did not push the client count below zero, since a single start
  // is enough to run again.
  EXPECT_EQ(ops().StartIO(driver_, 2, 13), status::kNoError);
  s = stamp();
  EXPECT_EQ(s.seed, 3u);
  EXPECT_EQ(s.host, host_.now.load());
}

TEST_F(DeviceIOTest, ZeroTimeStampsAdvanceInWholePeriods) {
  const std::uint64_t anchor = host_.now;
  ASSERT_EQ(ops().StartIO(driver_, 2, 1), status::kNoError);
  struct Case {
    double periodsAfterAnchor;
    double sample;
  };
  // A period is 512 frames, so 1.5 periods are 768 frames and report 512. The case 2.0001 avoids
  // the exact boundary: two periods are 21,333,333.3 ticks, and cutting that to whole ticks would
  // land just before it.
  const Case cases[] = {{0.0, 0}, {0.5, 0}, {1.5, 512}, {2.0001, 1024}, {1000.25, 512000}};
  for (const Case& c : cases) {
    host_.now = anchor + static_cast<std::uint64_t>(c.periodsAfterAnchor * 512 * kTicksPerFrame);
    const Stamp s = stamp();
    EXPECT_EQ(s.sample, c.sample) << c.periodsAfterAnchor;
    EXPECT_EQ(s.host, anchor + static_cast<std::uint64_t>(kTicksPerFrame * c.sample)) << c.periodsAfterAnchor;
  }
  // A new rate changes the ticks per frame.
  ASSERT_EQ(set(2, property::kNominalSampleRate, 96000.0), status::kNoError);
  // This is 8,000,000 ticks, or 768 frames at 96000. At the old rate it would be 384 frames, still
  // inside the first period, and the sample would be 0.
  host_.now = anchor + static_cast<std::uint64_t>(1.5 * 512 * 1e9 / 96000.0);
  EXPECT_EQ(stamp().sample, 512.0);
}

TEST_F(DeviceIOTest, WillDoOnlyTheTwoOperationsAlwaysInPlace) {
  struct Case {
    const char* op;
    bool willDo;
  };
  for (const Case& c : {Case{"read", true}, Case{"rite", true}, Case{"cnvr", false}, Case{"mix ", false}}) {
    // Starts as the opposite of the expected answer, so an output the driver never sets fails the
    // check.
    bool willDo = !c.willDo, inPlace = false;
    EXPECT_EQ(ops().WillDoIOOperation(driver_, 2, 1, fourcc(c.op), &willDo, &inPlace), status::kNoError);
    EXPECT_EQ(willDo, c.willDo) << c.op;
    EXPECT_TRUE(inPlace);
  }
  EXPECT_EQ(ops().BeginIOOperation(driver_, 2, 1, io::kWriteMix, 512, nullptr), status::kNoError);
  EXPECT_EQ(ops().EndIOOperation(driver_, 2, 1, io::kWriteMix, 512, nullptr), status::kNoError);
}

TEST_F(DeviceIOTest, WriteMixWrapsAtTheEndOfTheRing) {
  auto& out = outputRing();
  // Leaves 36 slots before the end: frames 0 to 35 fill slots 65500 to 65535 and the other 476 go
  // to slots 0 to 475.
  ring::atomicField(out.writeHead).store(65500);
  std::vector<float> mix(2 * 512);
  for (std::size_t i = 0; i < mix.size(); ++i) mix[i] = static_cast<float>(i + 1);
  writeMix(mix);
  // The head is not wrapped: 65500 + 512 = 66012.
  EXPECT_EQ(ring::atomicField(out.writeHead).load(), 66012);
  for (std::size_t frame = 0; frame < 512; ++frame) {
    const std::size_t slot = (65500 + frame) % 65536;
    ASSERT_EQ(out.samples[slot * 2], mix[frame * 2]) << frame;
    ASSERT_EQ(out.samples[slot * 2 + 1], mix[frame * 2 + 1]) << frame;
  }
  EXPECT_EQ(out.samples[476 * 2], 0.0f);  // the first slot past the wrap is untouched
  // Frame 65535 is the last slot: the 8 bytes before the file's 4 unused ones.
  EXPECT_EQ(reinterpret_cast<const std::byte*>(&out.samples[65535 * 2]) - reinterpret_cast<const std::byte*>(&out),
            524320 - 12);
}

TEST_F(DeviceIOTest, WriteMixWaitsForAReadyRingAndSkipsAMissingBuffer) {
  auto& out = outputRing();
  std::vector<float> mix(2 * 64, 0.5f);
  ring::atomicField(out.ready).store(0);
  // A ring that is not ready must drop the block without moving the head, or a reader would take
  // unwritten slots for audio.
  writeMix(mix);
  EXPECT_EQ(ring::atomicField(out.writeHead).load(), 0);
  ring::atomicField(out.ready).store(1);
  ops().DoIOOperation(driver_, 2, 4, 1, io::kWriteMix, 64, nullptr, nullptr, nullptr);
  EXPECT_EQ(ring::atomicField(out.writeHead).load(), 0);
  writeMix(mix);
  EXPECT_EQ(ring::atomicField(out.writeHead).load(), 64);
}

TEST_F(DeviceIOTest, OneLatencyNotificationPerReportedChange) {
  std::vector<float> mix(2 * 128);
  // Drops the notices left from setting up, so that only those caused by the writes are compared.
  host_.clear();
  writeMix(mix);
  EXPECT_TRUE(host_.notices().empty());
  ring::atomicField(outputRing().reportedLatency).store(256);
  writeMix(mix);
  // The latency is unchanged since the previous write, so this one must not notify again.
  writeMix(mix);
  ring::atomicField(outputRing().reportedLatency).store(300);
  writeMix(mix);
  writeMix(mix);
  // A notice names only the property that changed, so both are equal; the value itself is read
  // from the property.
  const Notice latency{2, {{property::kLatency, scope::kOutput, element::kMain}}};
  EXPECT_EQ(host_.notices(), (std::vector<Notice>{latency, latency}));
  EXPECT_EQ(value<std::uint32_t>(2, custom::kLatency), 300u);
}

struct ReadCase {
  std::uint32_t frames;
  std::int64_t readPosition;  // where the driver's read position stands first
  // Frames written beyond the read position when the tested read is made.
  std::int64_t backlog;
  std::int64_t expectFirst;   // -1: silence
};

class ReadInputTest : public DeviceIOTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ReadInputTest, ServesJumpsOrStarvesByBacklog) {
  const ReadCase& c = GetParam();
  // Bring the read position to readPosition with one jump-free read.
  if (c.readPosition > 0) {
    writeMicRamp(c.readPosition);
    // The backlog equals the block size here, so this read neither starves nor jumps and ends
    // exactly at readPosition.
    ASSERT_TRUE(holdsRamp(readInput(static_cast<std::uint32_t>(c.readPosition)), 0));
  }
  writeMicRamp(c.readPosition + c.backlog);
  const auto got = readInput(c.frames);
  if (c.expectFirst < 0) {
    EXPECT_TRUE(silent(got));
    // The position did not move: once enough frames are there, they come in order.
    writeMicRamp(c.readPosition + c.frames);
    // Had the silent read moved the position, these frames would be skipped or still be missing.
    EXPECT_TRUE(holdsRamp(readInput(c.frames), c.readPosition));
  } else {
    EXPECT_TRUE(holdsRamp(got, c.expectFirst));
  }
}

// A backlog smaller than the block gives silence, and one above four blocks jumps to the newest
// block. With 512 frames the limit is 2048, so 3000 waiting after position 1000 gives 1000 + 3000
// - 512 = 3488. With 1024 frames, 4096 is still served in order, while 4097 jumps to 5097 - 1024 =
// 4073.
INSTANTIATE_TEST_SUITE_P(Backlogs, ReadInputTest,
                         ::testing::Values(ReadCase{512, 0, 511, -1},          // starve
                                           ReadCase{512, 0, 512, 0},           // exactly one block
                                           ReadCase{512, 1000, 600, 1000},     // normal
                                           ReadCase{512, 1000, 2048, 1000},    // at the threshold: no jump
                                           ReadCase{512, 1000, 3000, 3488},    // jump to the newest 512
                                           ReadCase{1024, 1000, 4096, 1000},   // threshold 4 × 1024
                                           ReadCase{1024, 1000, 4097, 4073},   // jump
                                           ReadCase{512, 65000, 1000, 65000},  // wraps at 65536
                                           ReadCase{512, 0, 200000, 199488}));  // stalled past the capacity

TEST_F(DeviceIOTest, EveryInputReadCountsEvenWhenSilent) {
  auto& mic = micRing();
  readInput(512);  // nothing written yet
  ring::atomicField(mic.ready).store(0);
  writeMicRamp(4000);
  // 4000 frames are waiting, so the silence comes from the ready flag alone.
  EXPECT_TRUE(silent(readInput(512)));
  ring::atomicField(mic.ready).store(1);
  EXPECT_FALSE(silent(readInput(512)));
  // The starved read, the read from the ring that was not ready and the one with sound each count
  // once.
  EXPECT_EQ(ring::atomicField(mic.readCycles).load(), 3);
  // Write-mix and a read without a buffer count nothing.
  std::vector<float> mix(2 * 16);
  writeMix(mix);
  ops().DoIOOperation(driver_, 2, 3, 1, io::kReadInput, 512, nullptr, nullptr, nullptr);
  EXPECT_EQ(ring::atomicField(mic.readCycles).load(), 3);
}

TEST_F(DeviceIOTest, ARingReinitialisedBehindTheReaderResynchronises) {
  writeMicRamp(1500);
  ASSERT_TRUE(holdsRamp(readInput(1500), 0));
  // The program's writer restarted from 100 (for example after a reload).
  ring::atomicField(micRing().writeHead).store(100);
  // The read position, 1500, is now ahead of the write head. This read gives silence and moves the
  // position back to 100, which is where the next block is expected to start.
  EXPECT_TRUE(silent(readInput(512)));
  writeMicRamp(100 + 512);
  EXPECT_TRUE(holdsRamp(readInput(512), 100));
}

TEST_F(DeviceIOTest, LogLinesAreRateLimited) {
  std::vector<float> mix(2 * 8);
  // One call past 10000 shows that the log falls quiet again after that line.
  for (int i = 0; i < 10001; ++i) writeMix(mix);
  for (int i = 0; i < 12; ++i) {
    bool willDo = false, inPlace = false;
    ops().WillDoIOOperation(driver_, 2, 1, io::kWriteMix, &willDo, &inPlace);
  }
  int doIO = 0, willDo = 0;
  for (const auto& line : host_.logLines()) {
    // Finding the prefix at position 0 is a starts-with test, and its result adds 0 or 1.
    doIO += line.rfind("PelorinDriver: DoIO #", 0) == 0;
    willDo += line.rfind("PelorinDriver: WillDoIO #", 0) == 0;
  }
  EXPECT_EQ(doIO, 4);  // calls 1 to 3 and 10000
  EXPECT_EQ(willDo, 10);
  EXPECT_TRUE(host_.logged("PelorinDriver: DoIO #1 op=1919513701 stream=4 frames=8 reads=0 writes=0"));
  // The line is logged before its own block is counted, hence 9999 writes at call 10000 and 0 at
  // the first.
  EXPECT_TRUE(host_.logged("PelorinDriver: DoIO #10000 op=1919513701 stream=4 frames=8 reads=0 writes=9999"));
}

TEST_F(DeviceIOTest, ReadLogLineShowsThePeakAndBothPositions) {
  writeMicRamp(600);
  readInput(512);
  // The read serves frames 0 to 511, whose ramp values are 1 to 512. The peak is therefore 512,
  // and the read position ends 88 frames behind the write head.
  EXPECT_TRUE(host_.logged("PelorinDriver: READ  #1 frames=512 peak=512.000000 micWH=600 micRH=512"));
}

}  // namespace
}  // namespace pelorin::driver::testing
