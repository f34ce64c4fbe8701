// SetPropertyData: stored values, the volume law, bounds, refusals and the
// notifications each set sends, in order.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "DriverHarness.h"

namespace pelorin::driver::testing {
namespace {

constexpr PropertyScope kOutp = scope::kOutput;

// Builds the address a notice is expected to carry. The scope defaults to global, so expectations
// for output-scope notices must name it.
PropertyAddress at(const char* selector, PropertyScope scope = scope::kGlobal) {
  return PropertyAddress{fourcc(selector), scope, element::kMain};
}

class PropertySetTest : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    initialize();
    // Drops what Initialize recorded, so the tests below can compare the complete list of notices
    // with what their own sets caused.
    host_.clear();
  }
  float scalar() { return value<float>(5, property::kLevelScalarValue); }
};

// `notices` is the full list in order, so an empty one demands silence.
struct VolumeCase {
  ObjectID object;
  const char* selector;
  PropertyScope scope;
  float input;
  float storedScalar;
  std::vector<Notice> notices;
};

// A set on the volume control is announced twice, first for the control and then for the device in
// output scope. A set on the device announces only the device, in the scope the caller used. Both
// the scalar and the decibel selector are listed each time, since one stored value stands behind
// them.
const Notice kControlNotice{5, {at("lcsv"), at("lcdv")}};
const Notice kDeviceNotice{2, {at("volm", kOutp), at("vold", kOutp)}};

TEST_F(PropertySetTest, VolumeSetsFollowTheLawClampAndNotify) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // Decibel inputs go through scalar = (dB + 64) / 64 and are then limited to 0 to 1: -16 gives 48
  // / 64 = 0.75, -80 ends at 0, and 6 would be 1.09375 but is stored as 1. Infinities are not
  // limited to the nearest end; like NaN they leave the old value in place, although the set still
  // reports success.
  const VolumeCase cases[] = {
      {5, "lcsv", scope::kGlobal, 1.7f, 1.0f, {kControlNotice, kDeviceNotice}},
      {5, "lcsv", scope::kGlobal, -0.5f, 0.0f, {kControlNotice, kDeviceNotice}},
      {5, "lcsv", scope::kGlobal, 0.25f, 0.25f, {kControlNotice, kDeviceNotice}},
      {5, "lcdv", scope::kGlobal, -32.0f, 0.5f, {kControlNotice, kDeviceNotice}},
      {5, "lcdv", scope::kGlobal, -80.0f, 0.0f, {kControlNotice, kDeviceNotice}},
      {5, "lcdv", scope::kGlobal, 6.0f, 1.0f, {kControlNotice, kDeviceNotice}},
      {2, "volm", kOutp, 0.75f, 0.75f, {kDeviceNotice}},
      {2, "volm", scope::kGlobal, 2.0f, 1.0f, {Notice{2, {at("volm"), at("vold")}}}},
      {2, "vold", kOutp, -16.0f, 0.75f, {kDeviceNotice}},
      {2, "vold", kOutp, -80.0f, 0.0f, {kDeviceNotice}},
      // Not a number: ignored, nothing sent.
      {5, "lcsv", scope::kGlobal, nan, 0.6f, {}},
      {5, "lcdv", scope::kGlobal, -inf, 0.6f, {}},
      {2, "volm", kOutp, inf, 0.6f, {}},
      {2, "vold", kOutp, nan, 0.6f, {}},
  };
  for (const VolumeCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.object) + " " + c.selector + " " + std::to_string(c.input));
    // 0.6 is the result of none of the accepted inputs, so an ignored set is recognised by finding
    // it unchanged. The reset sends notices too, which is why the log is cleared after it.
    ASSERT_EQ(set(5, property::kLevelScalarValue, 0.6f), status::kNoError);
    host_.clear();
    EXPECT_EQ(set(c.object, fourcc(c.selector), c.input, c.scope), status::kNoError);
    EXPECT_EQ(scalar(), c.storedScalar);
    // Read back through the device as well, because control and device must show the same volume.
    EXPECT_EQ(value<float>(2, property::kVolumeScalar, kOutp), c.storedScalar);
    EXPECT_EQ(host_.notices(), c.notices);
  }
  ASSERT_EQ(set(2, property::kVolumeDecibels, -80.0f, kOutp), status::kNoError);
  // The limit applies to what is stored, so -80 reads back as -64, the decibel value of scalar 0.
  EXPECT_EQ(value<float>(2, property::kVolumeDecibels, kOutp), -64.0f);
  EXPECT_EQ(value<float>(5, property::kLevelDecibelValue), -64.0f);
}

TEST_F(PropertySetTest, MuteSetsNotifyTheirObject) {
  EXPECT_EQ(set(6, property::kBooleanValue, std::uint32_t{1}), status::kNoError);
  EXPECT_EQ(value<std::uint32_t>(2, property::kMute, kOutp), 1u);
  EXPECT_EQ(set(2, property::kMute, std::uint32_t{0}, kOutp), status::kNoError);
  EXPECT_EQ(value<std::uint32_t>(6, property::kBooleanValue), 0u);
  // Any non-zero value means muted and is stored as 1, so the 7 does not come back.
  EXPECT_EQ(set(2, property::kMute, std::uint32_t{7}, scope::kGlobal), status::kNoError);
  EXPECT_EQ(value<std::uint32_t>(6, property::kBooleanValue), 1u);
  // One notice per set, for the object and scope that were addressed. Unlike volume, a set on the
  // mute control is not announced for the device too.
  const std::vector<Notice> expected = {{6, {at("bcvl")}}, {2, {at("mute", kOutp)}}, {2, {at("mute")}}};
  EXPECT_EQ(host_.notices(), expected);
}

TEST_F(PropertySetTest, BufferFrameSizeAcceptsOnly128To4096) {
  struct Case {
    std::uint32_t input;
    std::uint32_t stored;
  };
  // The cases build on each other, starting from the default of 512. A value out of range is
  // dropped without an error and leaves the previous one: 127 keeps 512, but 4097 keeps the 4096
  // stored just before it.
  const Case cases[] = {{64, 512}, {8192, 512}, {127, 512}, {128, 128}, {4096, 4096}, {4097, 4096}, {256, 256}};
  for (const Case& c : cases) {
    EXPECT_EQ(set(2, property::kBufferFrameSize, c.input), status::kNoError) << c.input;
    EXPECT_EQ(value<std::uint32_t>(2, property::kBufferFrameSize), c.stored) << c.input;
    // The timestamp period has no setting of its own here and must follow the buffer size.
    EXPECT_EQ(value<std::uint32_t>(2, property::kZeroTimeStampPeriod), c.stored) << c.input;
  }
  EXPECT_TRUE(host_.notices().empty());
}

TEST_F(PropertySetTest, NominalRateAcceptsTheSixRatesAndTellsTheProgram) {
  EXPECT_EQ(set(2, property::kNominalSampleRate, 50000.0), status::kIllegalOperation);
  // Half a hertz off is refused, so the rate is compared exactly and not rounded to 96000.
  EXPECT_EQ(set(2, property::kNominalSampleRate, 96000.5), status::kIllegalOperation);
  EXPECT_EQ(value<double>(2, property::kNominalSampleRate), 48000.0);
  EXPECT_TRUE(host_.notices().empty());

  EXPECT_EQ(set(2, property::kNominalSampleRate, 96000.0), status::kNoError);
  EXPECT_EQ(value<double>(2, property::kNominalSampleRate), 96000.0);
  // Both streams follow the device's rate in their formats, so a host never reads a stream format
  // that contradicts it.
  EXPECT_EQ(value<StreamFormat>(4, property::kVirtualFormat).sampleRate, 96000.0);
  EXPECT_EQ(value<StreamFormat>(3, property::kPhysicalFormat).sampleRate, 96000.0);
  EXPECT_EQ(ring::atomicField(outputRing().sampleRate).load(), 96000u);
  // Only the output ring's header follows the device rate; the microphone ring stays at 48000.
  EXPECT_EQ(ring::atomicField(micRing().sampleRate).load(), 48000u);
  // The device is announced before its streams, input before output, and each stream names its
  // virtual and physical formats in a single notice.
  const std::vector<Notice> expected = {
      {2, {at("nsrt")}}, {3, {at("sfmt"), at("pft ")}}, {4, {at("sfmt"), at("pft ")}}};
  EXPECT_EQ(host_.notices(), expected);

  host_.clear();
  EXPECT_EQ(set(2, property::kNominalSampleRate, 96000.0), status::kNoError);  // no change, no news
  EXPECT_TRUE(host_.notices().empty());
  EXPECT_EQ(set(2, property::kNominalSampleRate, 44100.0), status::kNoError);
  EXPECT_EQ(ring::atomicField(outputRing().sampleRate).load(), 44100u);
}

TEST_F(PropertySetTest, CustomLatencyNotifiesOnlyAChange) {
  // Zero is already the stored latency, so this set changes nothing and must stay silent.
  EXPECT_EQ(set(2, custom::kLatency, std::uint32_t{0}), status::kNoError);
  EXPECT_TRUE(host_.notices().empty());
  EXPECT_EQ(set(2, custom::kLatency, std::uint32_t{256}), status::kNoError);
  EXPECT_EQ(value<std::uint32_t>(2, custom::kLatency), 256u);
  // The value was set through the custom selector in global scope, but the notice names the
  // standard latency property in output scope.
  EXPECT_EQ(host_.notices(), (std::vector<Notice>{{2, {at("ltnc", kOutp)}}}));
}

TEST_F(PropertySetTest, ShownFlagDrivesHiddenWithoutNews) {
  EXPECT_EQ(set(2, custom::kShown, std::uint32_t{0}), status::kNoError);
  EXPECT_EQ(value<std::uint32_t>(2, property::kIsHidden), 1u);
  EXPECT_EQ(value<std::uint32_t>(2, custom::kShown), 0u);
  // Any non-zero value counts as shown, so 5 clears the hidden flag just as 1 would.
  EXPECT_EQ(set(2, custom::kShown, std::uint32_t{5}), status::kNoError);
  EXPECT_EQ(value<std::uint32_t>(2, property::kIsHidden), 0u);
  EXPECT_TRUE(host_.notices().empty());
}

TEST_F(PropertySetTest, NameTakesOnlyStringsAndKeepsItsOwnReference) {
  const cf::StringRef name = cf::stringCreate("Estudio");
  EXPECT_EQ(set(2, custom::kName, name), status::kNoError);
  EXPECT_EQ(cf::retainCount(name), 2);
  EXPECT_EQ(stringValue(2, property::kName), "Estudio");

  cf::UUIDObject notString = cf::constantUUID(kPlugInTypeUUID);
  // Passed as a pointer variable, so the value has the size of a reference and is refused for its
  // type, not its length.
  const void* notStringRef = &notString;
  EXPECT_EQ(set(2, custom::kName, notStringRef), status::kIllegalOperation);
  // A null reference is accepted without an error but does not clear the name: the next read still
  // finds "Estudio".
  EXPECT_EQ(set(2, custom::kName, static_cast<cf::StringRef>(nullptr)), status::kNoError);
  EXPECT_EQ(stringValue(2, custom::kName), "Estudio");

  const cf::StringRef next = cf::stringCreate("Sala");
  EXPECT_EQ(set(2, custom::kName, next), status::kNoError);
  // The count falls from 2 to 1, which leaves only the test's own reference.
  EXPECT_EQ(cf::retainCount(name), 1);  // the driver let go of the old one
  EXPECT_EQ(stringValue(2, property::kName), "Sala");
  EXPECT_TRUE(host_.notices().empty());
  cf::release(name);
  cf::release(next);
}

TEST_F(PropertySetTest, RefusesShortValuesAndPropertiesThatAreNotSettable) {
  struct Case {
    ObjectID object;
    const char* selector;
    std::uint32_t size;
    OSStatus result;
  };
  // The first six rows give too few bytes for a settable property. The rest give the full size, so
  // their refusal is about the selector or the object. For a set, the nonexistent object 9 gets
  // the same answer as a read-only property, whereas the queries answer kBadObject for one.
  const Case cases[] = {
      {2, "volm", 3, status::kBadPropertySize}, {2, "nsrt", 4, status::kBadPropertySize},
      {2, "plnm", 4, status::kBadPropertySize}, {6, "bcvl", 0, status::kBadPropertySize},
      {5, "lcdv", 2, status::kBadPropertySize}, {2, "fsiz", 1, status::kBadPropertySize},
      {2, "lnam", 8, status::kUnsupportedOperation}, {2, "ring", 4, status::kUnsupportedOperation},
      {3, "sfmt", 40, status::kUnsupportedOperation}, {1, "dev#", 4, status::kUnsupportedOperation},
      {5, "lcsd", 4, status::kUnsupportedOperation}, {9, "volm", 4, status::kUnsupportedOperation},
  };
  // Large enough for the biggest size in the table, 40 bytes. The zeros differ from the defaults
  // checked below, so a volume set that got through by mistake would show as 0 and not 1.
  alignas(8) std::byte data[64] = {};
  for (const Case& c : cases) {
    const PropertyAddress address = at(c.selector);
    EXPECT_EQ(ops().SetPropertyData(driver_, c.object, 0, &address, 0, nullptr, c.size, data), c.result)
        << c.object << " " << c.selector;
  }
  EXPECT_EQ(value<std::uint32_t>(2, property::kBufferFrameSize), 512u);
  EXPECT_EQ(scalar(), 1.0f);
  EXPECT_TRUE(host_.notices().empty());
}

}  // namespace
}  // namespace pelorin::driver::testing
