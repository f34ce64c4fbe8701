/*
 * Checks how running processes become a list of applications, mostly against a made-up process
 * table in a temporary folder. The fixture creates one numbered directory per process, and a
 * ProcessWorkspace given that folder's path reads it back. The last two tests use the machine's
 * own process table and the name lookup directly.
 */
#include "ProcessWorkspace.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "KnownApplications.h"

namespace pelorin::workspace {
namespace {

namespace fs = std::filesystem;

class FakeProc : public ::testing::Test {
 protected:
  // The pid and the test name keep test processes running side by side out of each other's tables.
  fs::path root = fs::temp_directory_path() / ("pelorin-proc-" + std::to_string(::getpid()) + "-" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
  void SetUp() override { fs::create_directories(root); }
  void TearDown() override { fs::remove_all(root); }

  // Writes the three files of one process; an empty `cmdline` still leaves an empty file.
  void process(int pid, const std::string& comm, char state = 'S', const std::string& cmdline = {}) {
    const fs::path dir = root / std::to_string(pid);
    fs::create_directories(dir);
    std::ofstream(dir / "comm") << comm << "\n";
    std::ofstream(dir / "stat") << pid << " (" << comm << ") " << state << " 1 1 1";
    std::ofstream(dir / "cmdline", std::ios::binary) << cmdline;
  }
};

TEST_F(FakeProc, ListsProcessesByPidWithKnownApplicationsIdentified) {
  process(300, "firefox-esr");
  process(42, "spotify");
  process(77, "bash");
  // The stat line becomes "90 () (odd) Z 1 1 1", so the state has to be looked for after the last
  // ')'; after the first one stands '('.
  process(90, ") (odd", 'Z');
  // The length of 24 keeps the NULs that end each argument: 16 characters, a NUL, 6 characters, a
  // NUL. Without it the string would stop after the path.
  process(120, "MainThread", 'S', std::string("/opt/vlc/bin/vlc\0--intf\0", 24));
  fs::create_directories(root / "self");
  fs::create_directories(root / "12abc");

  const auto apps = ProcessWorkspace(root.string()).runningApplications();
  ASSERT_EQ(apps.size(), 5u);
  EXPECT_EQ(apps[0].processIdentifier, 42);
  EXPECT_EQ(apps[0].bundleIdentifier, "com.spotify.client");
  EXPECT_EQ(apps[0].localizedName, "Spotify");
  EXPECT_EQ(apps[1].processIdentifier, 77);
  EXPECT_FALSE(apps[1].bundleIdentifier.has_value());
  EXPECT_FALSE(apps[1].localizedName.has_value());
  EXPECT_TRUE(apps[2].isTerminated);  // zombie, even with ')' in its name
  EXPECT_EQ(apps[3].bundleIdentifier, "org.videolan.vlc");  // from the command line
  EXPECT_EQ(apps[4].bundleIdentifier, "org.mozilla.firefox");
  EXPECT_FALSE(apps[4].isTerminated);
}

TEST_F(FakeProc, ListsAnApplicationWithManyProcessesOnce) {
  process(10, "chrome", 'Z');
  process(11, "chrome");
  process(12, "chrome");
  // With no living process to prefer, the zombie itself is listed.
  process(20, "vlc", 'Z');
  const auto apps = ProcessWorkspace(root.string()).runningApplications();
  ASSERT_EQ(apps.size(), 2u);
  EXPECT_EQ(apps[0].processIdentifier, 11);
  EXPECT_FALSE(apps[0].isTerminated);
  EXPECT_EQ(apps[1].processIdentifier, 20);
  EXPECT_TRUE(apps[1].isTerminated);
}

TEST_F(FakeProc, LooksUpOneProcess) {
  process(5, "pelorin");
  ProcessWorkspace workspace(root.string());
  EXPECT_EQ(workspace.application(5)->bundleIdentifier, "com.brennick.pelorin");
  EXPECT_FALSE(workspace.application(6).has_value());
}

TEST(ProcessWorkspace, SeesThisProcessInTheRealProcessTable) {
  ProcessWorkspace workspace;
  const auto self = workspace.application(::getpid());
  ASSERT_TRUE(self.has_value());
  EXPECT_FALSE(self->isTerminated);
  bool listed = false;
  for (const auto& app : workspace.runningApplications()) listed |= app.processIdentifier == ::getpid();
  EXPECT_TRUE(listed);
}

TEST(KnownApplications, MapsProcessNamesExactly) {
  EXPECT_EQ(knownApplication("discord")->bundleIdentifier, "com.discord.Discord");
  // Linux cuts a process name to 15 characters, hence the missing "p".
  EXPECT_EQ(knownApplication("telegram-deskto")->bundleIdentifier, "org.telegram.Telegram");
  EXPECT_FALSE(knownApplication("Spotify").has_value());
  EXPECT_FALSE(knownApplication("").has_value());
}

}  // namespace
}  // namespace pelorin::workspace
