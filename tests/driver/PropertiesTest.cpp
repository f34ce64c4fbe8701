// Every (object, selector, scope) row the driver answers: HasProperty,
// IsPropertySettable, the size query and the data query with an exact and a
// one-byte-short buffer.
#include <gtest/gtest.h>

#include <variant>

#include "DriverHarness.h"

namespace pelorin::driver::testing {
namespace {

using Bytes = std::vector<std::byte>;
using Expected = std::variant<Bytes, std::string>;

// Appends the raw memory of each value in turn, in the machine's own byte order. The argument
// types decide the length: bytes(1.0f) is 4 bytes and bytes(128.0, 4096.0) is 16, so a literal of
// the wrong type gives a row of the wrong size. Structures are compared with their padding, if
// they have some, so they should be free of it.
template <typename... T>
Bytes bytes(T... values) {
  Bytes out;
  auto append = [&](const auto& v) {
    const auto* p = reinterpret_cast<const std::byte*>(&v);
    out.insert(out.end(), p, p + sizeof v);
  };
  (append(values), ...);
  return out;
}

// Fixes the element type at 32 bits, so plain integer literals in the table cannot change the
// length: {3, 4, 5, 6} is 16 bytes.
Bytes u32s(std::initializer_list<std::uint32_t> values) {
  Bytes out;
  for (auto v : values) {
    auto b = bytes(v);
    out.insert(out.end(), b.begin(), b.end());
  }
  return out;
}

// The four characters are compared as one integer, as the driver returns them, and not as text in
// reading order.
Bytes code(const char* text) { return bytes(fourcc(text)); }

// The 40 bytes the rows expect are one 8-byte rate and eight 4-byte fields. Two channels of 32
// bits make the 8 bytes given for a frame, and with one frame to a packet also for a packet.
Bytes format(double rate) { return bytes(StreamFormat{rate, fourcc("lpcm"), 9, 8, 1, 8, 2, 32, 0}); }

Bytes rangedFormats() {
  Bytes out;
  // The order of the rates is part of the expected answer, because the whole list is compared byte
  // by byte. Each entry is a 40-byte format and a 16-byte range, so six of them make the 336 bytes
  // in the rows.
  for (double rate : {44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0}) {
    auto b = bytes(RangedStreamFormat{StreamFormat{rate, fourcc("lpcm"), 9, 8, 1, 8, 2, 32, 0}, {rate, rate}});
    out.insert(out.end(), b.begin(), b.end());
  }
  return out;
}

Bytes rateRanges() {
  Bytes out;
  for (double rate : {44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0}) {
    // A fixed rate is expressed as a range whose two ends are equal. Six ranges of two doubles
    // make 96 bytes.
    auto b = bytes(ValueRange{rate, rate});
    out.insert(out.end(), b.begin(), b.end());
  }
  return out;
}

constexpr OSStatus kOk = status::kNoError;
constexpr PropertyScope kGlob = scope::kGlobal;

// The two statuses are kept apart because the size query can succeed where the data query fails:
// the mute control gives size 4 for "lcsv" and then refuses to deliver it. `size` is compared only
// when sizeStatus is kOk, and `value` only when dataStatus is.
struct Row {
  ObjectID object;
  const char* selector;
  PropertyScope scope;
  bool has;
  bool settable;
  OSStatus sizeStatus;
  std::uint32_t size;
  OSStatus dataStatus;
  // A string property returns a pointer, which cannot be written down in advance. Such rows hold
  // the text instead, and the choice of alternative tells the test to follow the reference.
  Expected value;  // bytes, or the text of a string reference
};

std::string describe(const Row& r) {
  return std::to_string(r.object) + " '" + r.selector + "' " + fourccToString(r.scope);
}

// GoogleTest finds this function by argument-dependent lookup and uses it when it prints a
// parameter, so a failure names the object, selector and scope instead of dumping the row's bytes.
void PrintTo(const Row& r, std::ostream* os) { *os << describe(r); }

// Each row states what a driver answers right after Initialize, so a changed default must be
// changed here too. Selectors are four characters, with a trailing space where needed, as in "uid
// ". Scope can change the answer: "stm#" on the device gives stream 3 for input and 4 for output,
// and the global scope answers like output. "icon" is a special row: HasProperty denies it, yet
// both queries succeed and deliver a null pointer.
const Row kRows[] = {
    // Plug-in
    {1, "bcls", kGlob, true, false, kOk, 4, kOk, code("aobj")},
    {1, "clas", kGlob, true, false, kOk, 4, kOk, code("aplg")},
    {1, "stdv", kGlob, true, false, kOk, 4, kOk, u32s({1})},
    {1, "ownd", kGlob, true, false, kOk, 4, kOk, u32s({2})},
    {1, "dev#", kGlob, true, false, kOk, 4, kOk, u32s({2})},
    {1, "uidd", kGlob, true, false, kOk, 4, kOk, u32s({0})},  // no qualifier: no device
    {1, "lmak", kGlob, true, false, kOk, 8, kOk, std::string("Brennick")},
    {1, "rsrc", kGlob, true, false, kOk, 8, kOk, std::string("")},
    {1, "lnam", kGlob, false, false, status::kUnknownProperty, 0, status::kUnknownProperty, Bytes{}},
    // Device
    {2, "bcls", kGlob, true, false, kOk, 4, kOk, code("aobj")},
    {2, "clas", kGlob, true, false, kOk, 4, kOk, code("adev")},
    {2, "stdv", kGlob, true, false, kOk, 4, kOk, u32s({1})},
    {2, "ownd", kGlob, true, false, kOk, 16, kOk, u32s({3, 4, 5, 6})},
    {2, "lnam", kGlob, true, false, kOk, 8, kOk, std::string("Pelorin")},
    {2, "plnm", kGlob, true, true, kOk, 8, kOk, std::string("Pelorin")},
    {2, "lmak", kGlob, true, false, kOk, 8, kOk, std::string("Brennick")},
    {2, "uid ", kGlob, true, false, kOk, 8, kOk, std::string("PelorinDevice_UID")},
    {2, "muid", kGlob, true, false, kOk, 8, kOk, std::string("PelorinDevice_ModelUID")},
    {2, "vrsn", kGlob, true, false, kOk, 8, kOk, std::string("1.0.0")},
    {2, "tran", kGlob, true, false, kOk, 4, kOk, code("virt")},
    {2, "akin", kGlob, true, false, kOk, 4, kOk, u32s({2})},
    {2, "clkd", kGlob, true, false, kOk, 4, kOk, u32s({0})},
    {2, "livn", kGlob, true, false, kOk, 4, kOk, u32s({1})},
    {2, "goin", kGlob, true, false, kOk, 4, kOk, u32s({0})},
    {2, "dflt", kGlob, true, false, kOk, 4, kOk, u32s({1})},
    {2, "sflt", kGlob, true, false, kOk, 4, kOk, u32s({1})},
    {2, "hidn", kGlob, true, false, kOk, 4, kOk, u32s({0})},
    {2, "shwn", kGlob, true, true, kOk, 4, kOk, u32s({1})},
    {2, "ltnc", scope::kOutput, true, false, kOk, 4, kOk, u32s({0})},
    {2, "cltc", kGlob, true, true, kOk, 4, kOk, u32s({0})},
    {2, "saft", kGlob, true, false, kOk, 4, kOk, u32s({0})},
    {2, "stm#", scope::kInput, true, false, kOk, 4, kOk, u32s({3})},
    {2, "stm#", scope::kOutput, true, false, kOk, 4, kOk, u32s({4})},
    {2, "stm#", kGlob, true, false, kOk, 4, kOk, u32s({4})},
    {2, "ctrl", kGlob, true, false, kOk, 8, kOk, u32s({5, 6})},
    {2, "nsrt", kGlob, true, true, kOk, 8, kOk, bytes(48000.0)},
    {2, "nsr#", kGlob, true, false, kOk, 96, kOk, rateRanges()},
    {2, "ring", kGlob, true, false, kOk, 4, kOk, u32s({512})},
    {2, "fsiz", kGlob, true, true, kOk, 4, kOk, u32s({512})},
    {2, "fsz#", kGlob, true, false, kOk, 16, kOk, bytes(128.0, 4096.0)},
    {2, "dch2", kGlob, true, false, kOk, 8, kOk, u32s({1, 2})},
    {2, "srnd", kGlob, true, false, kOk, 12, kOk, u32s({6619138, 0, 0})},
    {2, "volm", scope::kOutput, true, true, kOk, 4, kOk, bytes(1.0f)},
    {2, "vold", scope::kOutput, true, true, kOk, 4, kOk, bytes(0.0f)},
    {2, "vdb#", scope::kOutput, true, false, kOk, 16, kOk, bytes(-64.0, 0.0)},
    {2, "mute", scope::kOutput, true, true, kOk, 4, kOk, u32s({0})},
    {2, "icon", kGlob, false, false, kOk, 8, kOk, bytes(static_cast<const void*>(nullptr))},
    {2, "sfmt", kGlob, false, false, status::kUnknownProperty, 0, status::kUnknownProperty, Bytes{}},
    // Input stream
    {3, "bcls", kGlob, true, false, kOk, 4, kOk, code("aobj")},
    {3, "clas", kGlob, true, false, kOk, 4, kOk, code("astr")},
    {3, "stdv", kGlob, true, false, kOk, 4, kOk, u32s({2})},
    {3, "sact", kGlob, true, false, kOk, 4, kOk, u32s({1})},
    {3, "sdir", kGlob, true, false, kOk, 4, kOk, u32s({1})},
    {3, "term", kGlob, true, false, kOk, 4, kOk, code("micr")},
    {3, "schn", kGlob, true, false, kOk, 4, kOk, u32s({1})},
    {3, "ltnc", kGlob, true, false, kOk, 4, kOk, u32s({0})},
    {3, "sfmt", kGlob, true, false, kOk, 40, kOk, format(48000)},
    {3, "pft ", kGlob, true, false, kOk, 40, kOk, format(48000)},
    {3, "sfma", kGlob, true, false, kOk, 336, kOk, rangedFormats()},
    {3, "pfta", kGlob, true, false, kOk, 336, kOk, rangedFormats()},
    {3, "volm", kGlob, false, false, status::kUnknownProperty, 0, status::kUnknownProperty, Bytes{}},
    // Output stream
    {4, "clas", kGlob, true, false, kOk, 4, kOk, code("astr")},
    {4, "sdir", kGlob, true, false, kOk, 4, kOk, u32s({0})},
    {4, "term", kGlob, true, false, kOk, 4, kOk, code("spkr")},
    {4, "sfmt", kGlob, true, false, kOk, 40, kOk, format(48000)},
    {4, "pfta", kGlob, true, false, kOk, 336, kOk, rangedFormats()},
    // Volume control
    {5, "bcls", kGlob, true, false, kOk, 4, kOk, code("levl")},
    {5, "clas", kGlob, true, false, kOk, 4, kOk, code("vlme")},
    {5, "stdv", kGlob, true, false, kOk, 4, kOk, u32s({2})},
    {5, "cscp", kGlob, true, false, kOk, 4, kOk, code("outp")},
    {5, "celm", kGlob, true, false, kOk, 4, kOk, u32s({0})},
    {5, "lcsv", kGlob, true, true, kOk, 4, kOk, bytes(1.0f)},
    {5, "lcdv", kGlob, true, true, kOk, 4, kOk, bytes(0.0f)},
    {5, "lcdr", kGlob, true, false, kOk, 16, kOk, bytes(-64.0, 0.0)},
    {5, "bcvl", kGlob, false, false, status::kUnknownProperty, 0, status::kUnknownProperty, Bytes{}},
    // Mute control: the size query answers 4 for any selector
    {6, "bcls", kGlob, true, false, kOk, 4, kOk, code("togl")},
    {6, "clas", kGlob, true, false, kOk, 4, kOk, code("mute")},
    {6, "stdv", kGlob, true, false, kOk, 4, kOk, u32s({2})},
    {6, "cscp", kGlob, true, false, kOk, 4, kOk, code("outp")},
    {6, "celm", kGlob, true, false, kOk, 4, kOk, u32s({0})},
    {6, "bcvl", kGlob, true, true, kOk, 4, kOk, u32s({0})},
    {6, "lcsv", kGlob, false, false, kOk, 4, status::kUnknownProperty, Bytes{}},
    {6, "ownd", kGlob, false, false, kOk, 4, status::kUnknownProperty, Bytes{}},
    // Objects that do not exist
    {0, "clas", kGlob, false, false, status::kBadObject, 0, status::kBadObject, Bytes{}},
    {7, "clas", kGlob, false, false, status::kBadObject, 0, status::kBadObject, Bytes{}},
    {0xFFFFFFFF, "bcls", kGlob, false, false, status::kBadObject, 0, status::kBadObject, Bytes{}},
};

class PropertiesTest : public DriverTest, public ::testing::WithParamInterface<Row> {};

// Puts one address through the four calls a host makes in turn: does it exist, can it be set, how
// big is it, what is its value. The last call is repeated with a short buffer.
TEST_P(PropertiesTest, AnswersItsRow) {
  initialize();
  const Row& row = GetParam();
  SCOPED_TRACE(describe(row));
  const PropertyAddress address{fourcc(row.selector), row.scope, element::kMain};

  EXPECT_EQ(ops().HasProperty(driver_, row.object, 0, &address), row.has);
  // Starting from the opposite of the expected answer means the check passes only if the driver
  // writes the flag. That holds for unknown properties and objects as well, for which the call
  // still returns kOk.
  bool settable = !row.settable;
  EXPECT_EQ(ops().IsPropertySettable(driver_, row.object, 0, &address, &settable), kOk);
  EXPECT_EQ(settable, row.settable);
  // A recognisable start value, so a driver that reports success without writing a size is caught.
  std::uint32_t size = 12345;
  EXPECT_EQ(ops().GetPropertyDataSize(driver_, row.object, 0, &address, 0, nullptr, &size), row.sizeStatus);
  if (row.sizeStatus == kOk) {
    EXPECT_EQ(size, row.size);
  }

  // The largest answer is 336 bytes, so 512 holds every row. The alignment suits the doubles and
  // pointers that the driver may store directly.
  alignas(8) std::byte buffer[512] = {};
  std::uint32_t outSize = 0;
  // Rows that should fail get 64 bytes, so the refusal must come from the object or selector and
  // cannot be mistaken for a buffer that is too small.
  const std::uint32_t exact = row.dataStatus == kOk ? row.size : 64;
  ASSERT_EQ(ops().GetPropertyData(driver_, row.object, 0, &address, 0, nullptr, exact, &outSize, buffer),
            row.dataStatus);
  // Nothing was delivered, so there is no value to compare and no reference to release.
  if (row.dataStatus != kOk) return;
  EXPECT_EQ(outSize, row.size);
  if (const auto* text = std::get_if<std::string>(&row.value)) {
    cf::StringRef ref = nullptr;
    // The buffer is an array of bytes, so the pointer is copied out of it instead of being read
    // through a cast.
    std::memcpy(&ref, buffer, sizeof ref);
    EXPECT_EQ(cf::stringView(ref), *text);
    // Reading a string property gives the caller a reference of its own, which would leak if it
    // were not released here.
    cf::release(ref);
  } else {
    const Bytes& expected = std::get<Bytes>(row.value);
    // Checks the table against itself first. If the size and the bytes of a row disagree, the test
    // stops here and does not blame the driver.
    ASSERT_EQ(expected.size(), row.size);
    EXPECT_EQ(Bytes(buffer, buffer + outSize), expected);
  }
  // One byte too few must be refused outright, even for lists: 335 bytes for the formats does not
  // yield the first five entries. The guard matters because the size is unsigned, and 0 - 1 would
  // ask with a buffer size of 4294967295.
  if (row.size > 0) {
    EXPECT_EQ(ops().GetPropertyData(driver_, row.object, 0, &address, 0, nullptr, row.size - 1, &outSize, buffer),
              status::kBadPropertySize);
  }
}

// Every row becomes a test of its own with a newly loaded driver, so no row can depend on what
// another one did.
INSTANTIATE_TEST_SUITE_P(EveryRow, PropertiesTest, ::testing::ValuesIn(kRows));

class PropertyQueryTest : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    initialize();
  }
  // Asks the plug-in object to translate a UID passed as the qualifier. The call is expected to
  // succeed even when nothing matches, and 0 then means no device. The start value 99 is neither 0
  // nor 2, so an answer that was never written shows up.
  ObjectID deviceFor(std::uint32_t qualifierSize, const void* qualifier) {
    const PropertyAddress address{property::kTranslateUIDToDevice, kGlob, element::kMain};
    ObjectID device = 99;
    std::uint32_t size = 0;
    EXPECT_EQ(ops().GetPropertyData(driver_, 1, 0, &address, qualifierSize, qualifier, 4, &size, &device), kOk);
    return device;
  }
  // The same buffer carries the input in and the result out, unlike an ordinary property read,
  // where its earlier content does not matter. Object 5 is the volume control.
  float convert(PropertySelector selector, float input) {
    float value = input;
    std::uint32_t size = 0;
    EXPECT_EQ(get(5, selector, kGlob, &value, sizeof value, &size), kOk);
    return value;
  }
};

TEST_F(PropertyQueryTest, TranslatesOnlyTheDeviceUIDGivenAsAString) {
  cf::StringObject uid = cf::constantString("PelorinDevice_UID", 17);
  cf::StringObject other = cf::constantString("BuiltInSpeaker_UID", 18);
  cf::UUIDObject notString = cf::constantUUID(kPlugInTypeUUID);
  // The qualifier is the address of a reference and not the reference itself, so each one needs a
  // variable that can be pointed at.
  cf::StringRef uidRef = &uid, otherRef = &other;
  // A genuine object of another type and of the right size: the driver can tell it apart only by
  // looking at its type before treating it as text.
  const void* notStringRef = &notString;
  EXPECT_EQ(deviceFor(sizeof uidRef, &uidRef), 2u);
  EXPECT_EQ(deviceFor(sizeof otherRef, &otherRef), 0u);
  EXPECT_EQ(deviceFor(sizeof notStringRef, &notStringRef), 0u);
  EXPECT_EQ(deviceFor(4, &uidRef), 0u);  // too small to hold a reference
  EXPECT_EQ(deviceFor(0, nullptr), 0u);
  // Equal text at a different address, which shows that UIDs are compared by content and not by
  // pointer.
  const cf::StringRef copy = cf::stringCreate("PelorinDevice_UID");
  EXPECT_EQ(deviceFor(sizeof copy, &copy), 2u);
  cf::release(copy);
}

TEST_F(PropertyQueryTest, ConversionsApplyTheVolumeLawToTheCallersValueWithoutClamping) {
  struct Case {
    const char* selector;
    float input;
    float expected;
  };
  // The law is scalar = (dB + 64) / 64 and, the other way, dB = scalar * 64 - 64. So 6 dB gives 70
  // / 64 = 1.09375 and a scalar of 1.5 gives 32 dB, both beyond the range a stored volume can
  // have. At the bottom the scalar stops at 0: -80 dB gives 0 and not -0.25. All the results are
  // exact in binary, so they can be compared with equality.
  const Case cases[] = {
      {"lcds", 6.0f, 1.09375f}, {"lcds", -32.0f, 0.5f}, {"lcds", -64.0f, 0.0f}, {"lcds", -80.0f, 0.0f},
      {"lcsd", 0.0f, -64.0f},   {"lcsd", 0.5f, -32.0f}, {"lcsd", 1.0f, 0.0f},   {"lcsd", 1.5f, 32.0f},
  };
  for (const Case& c : cases) EXPECT_EQ(convert(fourcc(c.selector), c.input), c.expected) << c.selector << c.input;
  float value = 0;
  std::uint32_t size = 0;
  EXPECT_EQ(get(5, fourcc("lcsd"), kGlob, &value, 3, &size), status::kBadPropertySize);
  // A missing buffer gets the same status as a short one, even though the stated size is right.
  EXPECT_EQ(get(5, fourcc("lcsd"), kGlob, nullptr, 4, &size), status::kBadPropertySize);
}

TEST_F(PropertyQueryTest, DeviceLatencyTakesTheProgramsReportedValue) {
  // Plays the program's part by writing its latency into the output ring. The driver must look
  // there when asked, since no I/O has run yet to bring the value over.
  ring::atomicField(outputRing().reportedLatency).store(480);
  EXPECT_EQ(value<std::uint32_t>(2, property::kLatency, scope::kOutput), 480u);
  EXPECT_EQ(value<std::uint32_t>(2, custom::kLatency), 480u);
  // Taken now, so the next write-mix has nothing to report.
  ASSERT_EQ(ops().StartIO(driver_, 2, 1), kOk);
  std::vector<float> mix(2 * 16);
  // Empties the log so that only a notice caused by the write-mix itself can fail the check.
  host_.clear();
  ops().DoIOOperation(driver_, 2, 4, 1, io::kWriteMix, 16, nullptr, mix.data(), nullptr);
  EXPECT_TRUE(host_.notices().empty());
}

TEST_F(PropertyQueryTest, NameQueriesHandOutAReferenceOfTheirOwn) {
  const cf::StringRef name = cf::stringCreate("Salón");
  ASSERT_EQ(set(2, custom::kName, name), kOk);
  // The creator holds one reference and the driver now holds the second.
  EXPECT_EQ(cf::retainCount(name), 2);
  const auto got = value<cf::StringRef>(2, property::kName);
  // The very same object comes back, not a copy, which is why its count rises to 3 with the query.
  EXPECT_EQ(got, name);
  EXPECT_EQ(cf::retainCount(name), 3);
  cf::release(got);
  // A buffer too small takes no reference.
  cf::StringRef out = nullptr;
  // Four bytes cannot hold an 8-byte reference. The size has to be checked before retaining, or
  // the count would stay one too high with nobody to release it.
  EXPECT_EQ(get(2, custom::kName, kGlob, &out, 4), status::kBadPropertySize);
  EXPECT_EQ(cf::retainCount(name), 2);
  cf::release(name);
}

TEST_F(PropertyQueryTest, NullAddressesAndOutputsAreRefused) {
  bool settable = true;
  std::uint32_t size = 0;
  EXPECT_FALSE(ops().HasProperty(driver_, 2, 0, nullptr));
  // This call succeeds where the size, get and set calls report kParamError for the same null
  // address.
  EXPECT_EQ(ops().IsPropertySettable(driver_, 2, 0, nullptr, &settable), kOk);
  EXPECT_EQ(ops().GetPropertyDataSize(driver_, 2, 0, nullptr, 0, nullptr, &size), status::kParamError);
  EXPECT_EQ(ops().GetPropertyData(driver_, 2, 0, nullptr, 0, nullptr, 4, &size, &settable), status::kParamError);
  EXPECT_EQ(ops().SetPropertyData(driver_, 2, 0, nullptr, 0, nullptr, 4, &size), status::kParamError);
}

}  // namespace
}  // namespace pelorin::driver::testing
