#include "CFCore.h"

#include <gtest/gtest.h>

namespace pelorin::cf {
namespace {

TEST(CFCore, StringsAreCountedAndFreedAtTheLastRelease) {
  const StringRef s = stringCreate("Pelorin");
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(isString(s));
  EXPECT_EQ(stringView(s), "Pelorin");
  EXPECT_EQ(retainCount(s), 1);
  EXPECT_EQ(retain(s), s);
  EXPECT_EQ(retainCount(s), 2);
  release(s);
  EXPECT_EQ(retainCount(s), 1);
  release(s);  // freed: the sanitizer build would report a leak otherwise
}

TEST(CFCore, ConstantsAreImmortal) {
  static StringObject constant = constantString("Brennick", 8);
  for (int i = 0; i < 3; ++i) release(&constant);
  retain(&constant);
  EXPECT_EQ(retainCount(&constant), kImmortal);
  EXPECT_EQ(stringView(&constant), "Brennick");
}

TEST(CFCore, TypeChecksRejectNullAndForeignMemory) {
  const std::uint64_t foreign[4] = {0x1234, 0, 0, 0};
  EXPECT_EQ(getTypeID(nullptr), 0u);
  EXPECT_EQ(getTypeID(foreign), 0u);
  EXPECT_FALSE(isString(foreign));
  EXPECT_EQ(stringView(reinterpret_cast<StringRef>(foreign)), "");
  release(nullptr);
  release(foreign);  // not one of ours: left alone
  EXPECT_EQ(retainCount(foreign), 0);
}

TEST(CFCore, EqualityComparesContentsOfTheSameType) {
  static StringObject a = constantString("uid", 3);
  const StringRef b = stringCreate("uid");
  const StringRef c = stringCreate("UID");
  static UUIDObject u1 = constantUUID(uuidConstant("443ABAB8-E7B3-491A-B985-BEB9187030DB"));
  const UUIDRef u2 = uuidCreate(*uuidBytesFromString("443abab8-e7b3-491a-b985-beb9187030db"));
  EXPECT_TRUE(equal(&a, b));
  EXPECT_FALSE(equal(b, c));
  EXPECT_TRUE(equal(&u1, u2));
  EXPECT_FALSE(equal(&u1, b));
  EXPECT_FALSE(equal(nullptr, b));
  EXPECT_TRUE(equal(nullptr, nullptr));
  release(b);
  release(c);
  release(u2);
}

TEST(CFCore, UUIDTextRoundTripsAndMalformedTextIsRefused) {
  const char* text = "EEA5773D-CC43-49F1-8E00-8F96E7D23B17";
  const auto bytes = uuidBytesFromString(text);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(bytes->byte[0], 0xEE);
  EXPECT_EQ(bytes->byte[15], 0x17);
  char formatted[37];
  uuidFormat(*bytes, formatted);
  EXPECT_STREQ(formatted, text);

  for (const char* bad : {"", "EEA5773D-CC43-49F1-8E00-8F96E7D23B1", "EEA5773D-CC43-49F1-8E00-8F96E7D23B177",
                          "EEA5773DXCC43-49F1-8E00-8F96E7D23B17", "GEA5773D-CC43-49F1-8E00-8F96E7D23B17",
                          "EEA5773D-CC43-49F1-8E00-8F96E7D23B1-"})
    EXPECT_FALSE(uuidBytesFromString(bad)) << bad;
}

}  // namespace
}  // namespace pelorin::cf
