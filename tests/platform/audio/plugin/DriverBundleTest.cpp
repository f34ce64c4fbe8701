#include "DriverBundle.h"

#include <gtest/gtest.h>

#include <fstream>

namespace pelorin::sim {
namespace {

constexpr const char* kTypes = R"(<key>CFPlugInTypes</key><dict>
  <key>443ABAB8-E7B3-491A-B985-BEB9187030DB</key><array><string>122A428D-6A71-4424-99F5-627B60116249</string></array>
</dict>)";
constexpr const char* kFactories = R"(<key>CFPlugInFactories</key><dict>
  <key>122A428D-6A71-4424-99F5-627B60116249</key><string>Pelorin_Create</string>
</dict>)";
constexpr const char* kExecutable = "<key>CFBundleExecutable</key><string>PelorinDriver.so</string>";

std::string plist(const std::string& body) {
  return R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict>)" + body + "</dict></plist>";
}

class DriverBundleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/pelorin-bundle-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(root_); }
  std::filesystem::path bundleWith(const std::string& infoPlist) {
    const auto bundle = root_ / "Test.driver";
    std::filesystem::create_directories(bundle / "Contents");
    std::ofstream(bundle / "Contents" / "Info.plist") << infoPlist;
    return bundle;
  }
  std::filesystem::path root_;
};

TEST_F(DriverBundleTest, ReadsTheFactoryOfThePlugInTypeAndTheExecutable) {
  const auto bundle = bundleWith(plist(std::string(kExecutable) + kTypes + kFactories +
                                       "<key>CFBundleShortVersionString</key><string>1.0.0</string>"));
  const auto read = DriverBundle::read(bundle);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->factoryName, "Pelorin_Create");
  EXPECT_EQ(read->executablePath, bundle / "Contents" / "Linux" / "PelorinDriver.so");
  EXPECT_EQ(read->shortVersion, "1.0.0");
}

TEST_F(DriverBundleTest, MatchesUUIDKeysInEitherCase) {
  std::string types = kTypes, factories = kFactories;
  types.replace(types.find("443ABAB8-E7B3-491A-B985-BEB9187030DB"), 36, "443abab8-e7b3-491a-b985-beb9187030db");
  factories.replace(factories.find("122A428D"), 8, "122a428d");
  const auto read = DriverBundle::read(bundleWith(plist(kExecutable + types + factories)));
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->factoryName, "Pelorin_Create");
}

TEST_F(DriverBundleTest, RefusesBundlesItCannotUse) {
  struct Case {
    const char* name;
    std::string info;
  };
  std::string otherType = kTypes;
  otherType.replace(otherType.find("443ABAB8"), 8, "00000000");
  const Case cases[] = {
      {"no property list", ""},
      {"not a property list", "garbage <<<"},
      {"not a dictionary", R"(<?xml version="1.0"?><plist version="1.0"><array/></plist>)"},
      {"no executable", plist(std::string(kTypes) + kFactories)},
      {"executable with a path", plist(std::string("<key>CFBundleExecutable</key><string>../x.so</string>") +
                                       kTypes + kFactories)},
      {"executable ..", plist(std::string("<key>CFBundleExecutable</key><string>..</string>") + kTypes + kFactories)},
      {"no plug-in types", plist(std::string(kExecutable) + kFactories)},
      {"another plug-in type", plist(kExecutable + otherType + kFactories)},
      {"factory without function", plist(std::string(kExecutable) + kTypes)},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(root_ / "Test.driver");
    const auto bundle = c.info.empty() ? (std::filesystem::create_directories(root_ / "Test.driver"), root_ / "Test.driver")
                                       : bundleWith(c.info);
    const auto read = DriverBundle::read(bundle);
    EXPECT_FALSE(read) << c.name;
    if (!read) {
      EXPECT_FALSE(read.error().empty()) << c.name;
    }
  }
}

TEST_F(DriverBundleTest, RefusesAnOversizedPropertyList) {
  const auto read = DriverBundle::read(bundleWith(plist(std::string(kExecutable) + kTypes + kFactories +
                                                        "<key>Pad</key><string>" + std::string(2 << 20, 'x') +
                                                        "</string>")));
  ASSERT_FALSE(read);
  EXPECT_NE(read.error().find("too large"), std::string::npos);
}

}  // namespace
}  // namespace pelorin::sim
