// Ring headers are outside input: another local user may write anything into
// them. Whatever they say, the driver stays inside its mapping (the
// sanitizer build runs this too).
#include <gtest/gtest.h>

#include <limits>

#include "DriverHarness.h"

namespace pelorin::driver::testing {
namespace {

enum class Field { Capacity, ChannelCount, WriteHead };

struct HostileCase {
  const char* name;
  Field field;
  std::int64_t value;
  bool usable;  // the header still describes the driver's own layout
};

// The capacity and channel rows describe a layout other than the driver's, so they must stop all
// sample access. The write head rows leave the layout alone: a position can be any 64-bit value
// and still be reduced to a slot, which is why they count as usable.
const HostileCase kCases[] = {
    {"Capacity0", Field::Capacity, 0, false},
    {"Capacity1M", Field::Capacity, 1 << 20, false},
    {"CapacityMax", Field::Capacity, 0xFFFFFFFF, false},
    {"Channels0", Field::ChannelCount, 0, false},
    {"Channels1", Field::ChannelCount, 1, false},
    {"Channels3", Field::ChannelCount, 3, false},
    {"Channels4", Field::ChannelCount, 4, false},
    {"WriteHeadNegative", Field::WriteHead, -5, true},
    {"WriteHeadMin", Field::WriteHead, std::numeric_limits<std::int64_t>::min(), true},
    {"WriteHeadMax", Field::WriteHead, std::numeric_limits<std::int64_t>::max(), true},
};

// One template serves both rings because each has these three fields under the same names.
template <typename Ring>
void spoil(Ring& r, const HostileCase& c) {
  switch (c.field) {
    case Field::Capacity: ring::atomicField(r.capacity).store(static_cast<std::uint32_t>(c.value)); break;
    case Field::ChannelCount: ring::atomicField(r.channelCount).store(static_cast<std::uint32_t>(c.value)); break;
    case Field::WriteHead: ring::atomicField(r.writeHead).store(c.value); break;
  }
}

class HostileHeaderTest : public DriverTest, public ::testing::WithParamInterface<HostileCase> {
 protected:
  // The header is spoiled only after Initialize and StartIO have succeeded. The driver therefore
  // meets the bad values in the middle of running I/O, where a check made once at startup would
  // not help.
  void SetUp() override {
    DriverTest::SetUp();
    initialize();
    ASSERT_EQ(ops().StartIO(driver_, 2, 1), status::kNoError);
  }
  // 512 stereo frames of a non-zero value, so written slots stand out from the zeros in an
  // untouched ring.
  std::vector<float> block_ = std::vector<float>(2 * 512, 0.75f);
};

TEST_P(HostileHeaderTest, WriteMixStaysInsideTheOutputRing) {
  const HostileCase& c = GetParam();
  auto& out = outputRing();
  spoil(out, c);
  for (int i = 0; i < 3; ++i)
    ops().DoIOOperation(driver_, 2, 4, 1, io::kWriteMix, 512, nullptr, block_.data(), nullptr);
  const std::int64_t head = ring::atomicField(out.writeHead).load();
  // The spoiled field was not the write head here, so a head still at 0 shows that no block was
  // counted as written.
  if (!c.usable) {
    EXPECT_EQ(head, 0);
    EXPECT_TRUE(std::all_of(std::begin(out.samples), std::end(out.samples), [](float s) { return s == 0.0f; }));
    return;
  }
  // Positions wrap in unsigned arithmetic; the frames land at their slots.
  const auto start = static_cast<std::uint64_t>(c.value);
  // Take -5: as unsigned it is 2^64 - 5, whose remainder by 65536 is 65531. Frames 0 to 4 land in
  // slots 65531 to 65535, frame 5 in slot 0, and the head ends at 1531. The maximum starts at slot
  // 65535 and its head passes into the negative range. Slots stay continuous across the wrap
  // because 2^64 is a multiple of 65536.
  EXPECT_EQ(static_cast<std::uint64_t>(head), start + 3 * 512);
  for (std::uint64_t k = 0; k < 3 * 512; ++k) ASSERT_EQ(out.samples[((start + k) % 65536) * 2], 0.75f) << k;
}

TEST_P(HostileHeaderTest, ReadInputStaysInsideTheMicrophoneRingAndStillCounts) {
  const HostileCase& c = GetParam();
  auto& mic = micRing();
  std::fill(std::begin(mic.samples), std::end(mic.samples), 0.5f);
  // A head of 5000 means there is sound to read, so silence in the unusable cases comes from the
  // header and not from an empty ring.
  if (c.field != Field::WriteHead) ring::atomicField(mic.writeHead).store(5000);
  spoil(mic, c);
  std::vector<float> input(2 * 512);
  for (int i = 0; i < 3; ++i) {
    // Neither 0 nor 0.5 is -1, so a sample the driver leaves unwritten fails the check below, as
    // would one from outside the ring's 0.5 fill.
    std::fill(input.begin(), input.end(), -1.0f);
    ops().DoIOOperation(driver_, 2, 3, 1, io::kReadInput, 512, nullptr, input.data(), nullptr);
    for (float s : input) ASSERT_TRUE(s == 0.0f || s == 0.5f) << s;
    if (!c.usable) {
      EXPECT_TRUE(std::all_of(input.begin(), input.end(), [](float s) { return s == 0.0f; }));
    }
  }
  // All three calls are counted even when the header made them return silence.
  EXPECT_EQ(ring::atomicField(mic.readCycles).load(), 3);
}

INSTANTIATE_TEST_SUITE_P(Headers, HostileHeaderTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pelorin::driver::testing
