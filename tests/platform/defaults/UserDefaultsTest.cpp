// The typed user-defaults store: types kept across a reload, other types
// reading as the default, best-effort and atomic writes.
#include "UserDefaults.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/ScratchFolder.h"

namespace fs = std::filesystem;
using pelorin::defaults::UserDefaults;

namespace {

class UserDefaultsTest : public ::testing::Test {
 protected:

  std::string fileText() const {
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  pelorin::testing::ScratchFolder scratch;
  fs::path dir = scratch.path();
  fs::path file = dir / "Pelorin" / "store.json";
};

TEST_F(UserDefaultsTest, ValuesKeepTheirTypesAcrossALaunch) {
  {
    UserDefaults store(file);
    store.set("flag", true);
    store.set("name", "Señal \"uno\"");
    store.set("scale", 1.25);
    store.set("width", 280.0);
  }
  UserDefaults next(file);
  EXPECT_TRUE(next.boolValue("flag", false));
  EXPECT_EQ(next.text("name"), "Señal \"uno\"");
  EXPECT_DOUBLE_EQ(next.number("scale", 0), 1.25);
  EXPECT_DOUBLE_EQ(next.number("width", 0), 280.0);
}

TEST_F(UserDefaultsTest, AValueOfAnotherTypeReadsAsTheDefault) {
  UserDefaults store(file);
  store.set("flag", "true");
  store.set("name", 3.0);
  store.set("scale", false);
  EXPECT_FALSE(store.boolValue("flag", false));
  EXPECT_TRUE(store.boolValue("flag", true));
  EXPECT_EQ(store.text("name", "fallback"), "fallback");
  EXPECT_DOUBLE_EQ(store.number("scale", 1.0), 1.0);
  EXPECT_DOUBLE_EQ(store.number("missing", 7.5), 7.5);
  // ...and a number stored by hand as an integer is still a number.
  std::ofstream(file) << R"({"n": 3, "b": 1, "t": null, "o": {"x": 1}})";
  store.reload();
  EXPECT_DOUBLE_EQ(store.number("n", 0), 3.0);
  EXPECT_TRUE(store.boolValue("b", true));  // 1 is not a boolean
  EXPECT_FALSE(store.contains("t"));
  EXPECT_FALSE(store.contains("o"));
}

TEST_F(UserDefaultsTest, UnreadableOrMalformedStoresLoadEmpty) {
  fs::create_directories(file.parent_path());
  for (const char* body : {"", "{", "[1,2]", "\"text\"", "{\"a\": tru}"}) {
    std::ofstream(file, std::ios::trunc) << body;
    UserDefaults store(file);
    EXPECT_FALSE(store.contains("a")) << body;
    store.set("a", true);  // and it can be written over
    EXPECT_TRUE(UserDefaults(file).boolValue("a", false)) << body;
  }
}

TEST_F(UserDefaultsTest, RemoveAndRemoveDomain) {
  UserDefaults store(file);
  store.set("a", true);
  store.set("b", 2.0);
  store.remove("a");
  EXPECT_FALSE(UserDefaults(file).contains("a"));
  EXPECT_TRUE(UserDefaults(file).contains("b"));
  store.removeDomain();
  EXPECT_FALSE(fs::exists(file));
  EXPECT_FALSE(store.contains("b"));
  EXPECT_FALSE(UserDefaults(file).contains("b"));
}

TEST_F(UserDefaultsTest, FailedWritesKeepTheValueInMemoryAndTheOldFile) {
  UserDefaults store(file);
  store.set("a", 1.0);
  const std::string before = fileText();
  // The temporary file cannot be created: a folder stands in its place.
  fs::create_directories(fs::path(file.string() + ".tmp-" + std::to_string(::getpid())) / "x");
  store.set("a", 2.0);
  EXPECT_DOUBLE_EQ(store.number("a", 0), 2.0);
  EXPECT_EQ(fileText(), before);
  // No stray temporary files beside the store after a normal write.
  fs::remove_all(fs::path(file.string() + ".tmp-" + std::to_string(::getpid())));
  store.set("a", 3.0);
  int entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(file.parent_path())) ++entries;
  EXPECT_EQ(entries, 1);
}

TEST_F(UserDefaultsTest, NonFiniteNumbersAndBadTextDoNotSpoilTheStore) {
  UserDefaults store(file);
  store.set("keep", true);
  store.set("n", std::nan(""));
  store.set("inf", HUGE_VAL);
  EXPECT_FALSE(store.contains("n"));
  EXPECT_FALSE(store.contains("inf"));
  store.set("bad", std::string("\xff\xfe"));
  UserDefaults next(file);
  EXPECT_TRUE(next.boolValue("keep", false));
  EXPECT_TRUE(next.contains("bad"));
}

TEST(UserDefaultsPath, StandardFileFollowsXdgConfigHome) {
  const char* old = std::getenv("XDG_CONFIG_HOME");
  const std::string saved = old ? old : "";
  ::setenv("XDG_CONFIG_HOME", "/tmp/cfg-home", 1);
  EXPECT_EQ(UserDefaults::standardFile(), fs::path("/tmp/cfg-home/Pelorin/com.brennick.pelorin.json"));
  ::setenv("XDG_CONFIG_HOME", "relative", 1);  // not absolute: ignored
  ::setenv("HOME", "/tmp/home-x", 1);
  EXPECT_EQ(UserDefaults::standardFile(), fs::path("/tmp/home-x/.config/Pelorin/com.brennick.pelorin.json"));
  if (old) ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1); else ::unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
