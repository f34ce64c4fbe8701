// The typed user-defaults store: types kept across a reload, other types
// reading as the default, best-effort and atomic writes that never hold the
// caller, and whatever sits at the store's path loading as empty.
#include "UserDefaults.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <thread>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <atomic>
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

TEST_F(UserDefaultsTest, TheFileIsReadableByItsOwnerOnly) {
  // Made by the user with the usual umask; the store may come to hold a token.
  fs::create_directories(file.parent_path());
  std::ofstream(file) << R"({"apiEnabled": true})";
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                            fs::perms::others_read);
  UserDefaults store(file);
  store.set("apiToken", "secret");
  store.synchronize();
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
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
  store.synchronize();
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
    store.synchronize();
    EXPECT_TRUE(UserDefaults(file).boolValue("a", false)) << body;
  }
}

TEST_F(UserDefaultsTest, RemoveAndRemoveDomain) {
  UserDefaults store(file);
  store.set("a", true);
  store.set("b", 2.0);
  store.remove("a");
  store.synchronize();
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
  store.synchronize();
  const std::string before = fileText();
  // The disk takes no file longer than the old one: the write fails half way.
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = before.size();
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  store.set("a", std::string(4096, 'x'));
  store.synchronize();
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(store.text("a"), std::string(4096, 'x'));
  EXPECT_EQ(fileText(), before);
  // No stray temporary files beside the store, after a failed write or a
  // normal one.
  store.set("a", 3.0);
  store.synchronize();
  EXPECT_DOUBLE_EQ(UserDefaults(file).number("a", 0), 3.0);
  int entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(file.parent_path())) ++entries;
  EXPECT_EQ(entries, 1);
}

// What may sit at the settings path: each loads as an empty store at once,
// and what is not a regular file is still there, unchanged, after writes.
TEST_F(UserDefaultsTest, WhatIsNotASmallRegularFileLoadsEmptyAndIsLeftAlone) {
  fs::create_directories(dir);
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
    bool replacedByAWrite;
  };
  const Case cases[] = {
      {"folder", [](const fs::path& p) { fs::create_directories(p / "inside"); }, false},
      {"fifo", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, false},
      {"link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, false},
      {"file over 1 MiB",
       [](const fs::path& p) {
         std::ofstream(p) << "{\"a\": true, \"pad\": \"" << std::string(UserDefaults::kMaxFileBytes, ' ') << "\"}";
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = dir / (std::to_string(&c - cases) + ".json");
    c.make(path);
    const auto before = fs::symlink_status(path).type();
    UserDefaults store(path);
    EXPECT_FALSE(store.contains("a"));
    store.set("b", true);
    store.synchronize();
    EXPECT_TRUE(store.boolValue("b", false));  // the value in memory is kept
    if (c.replacedByAWrite) {
      EXPECT_TRUE(UserDefaults(path).boolValue("b", false));
    } else {
      EXPECT_EQ(fs::symlink_status(path).type(), before);
      EXPECT_FALSE(UserDefaults(path).contains("b"));
    }
  }
  EXPECT_TRUE(fs::is_directory(dir / "0.json" / "inside"));
}

TEST_F(UserDefaultsTest, AStoreThatIsALinkIsWrittenThroughIt) {
  const fs::path real = dir / "elsewhere" / "settings.json";
  fs::create_directories(real.parent_path());
  std::ofstream(real) << R"({"a": true})";
  fs::create_directories(file.parent_path());
  fs::create_symlink(real, file);
  UserDefaults store(file);
  EXPECT_TRUE(store.boolValue("a", false));
  store.set("b", 2.0);
  store.synchronize();
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(file)));
  EXPECT_DOUBLE_EQ(UserDefaults(real).number("b", 0), 2.0);
}

// A disk that takes its time never holds the caller: set() returns while the
// write is stuck, and once it goes on only the newest values are written.
TEST_F(UserDefaultsTest, WritesWaitingOnTheDiskDoNotHoldTheCaller) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> writes{0};
  std::atomic<bool> wroteOnTheCallersThread{false};
  std::string lastWritten;
  std::mutex lastMutex;
  const auto caller = std::this_thread::get_id();
  UserDefaults store(file, [&](const fs::path&, std::string_view text) -> std::expected<void, std::string> {
    if (std::this_thread::get_id() == caller) {
      wroteOnTheCallersThread = true;  // the caller would be held here
    } else {
      released.wait();
    }
    const std::lock_guard lock(lastMutex);
    lastWritten = text;
    ++writes;
    return {};
  });
  for (int i = 0; i <= 100; ++i) store.set("n", double(i));
  // Had any set() waited for the stuck write, it would still be waiting.
  EXPECT_DOUBLE_EQ(store.number("n", -1), 100.0);
  EXPECT_FALSE(wroteOnTheCallersThread.load());
  EXPECT_EQ(writes.load(), 0);
  release.set_value();
  store.synchronize();
  EXPECT_LE(writes.load(), 2);  // the first write, then one for everything after it
  const std::lock_guard lock(lastMutex);
  EXPECT_NE(lastWritten.find("100"), std::string::npos) << lastWritten;
}

TEST_F(UserDefaultsTest, NonFiniteNumbersAndBadTextDoNotSpoilTheStore) {
  UserDefaults store(file);
  store.set("keep", true);
  store.set("n", std::nan(""));
  store.set("inf", HUGE_VAL);
  EXPECT_FALSE(store.contains("n"));
  EXPECT_FALSE(store.contains("inf"));
  store.set("bad", std::string("\xff\xfe"));
  store.synchronize();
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
