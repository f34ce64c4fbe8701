// Login items as autostart entries: the file written and removed, the
// status read back, refusals reported, the Exec line quoted, and whatever
// sits at the entry's path read without waiting and left alone.
#include "AutostartEntry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "support/ScratchFolder.h"

namespace fs = std::filesystem;
using pelorin::login::AutostartEntry;
using pelorin::login::Status;

namespace {

// Drives AutostartEntry against a scratch folder and checks both its answers and what is left on
// disk. Tests either let registerItem() write pelorin.desktop or put something at that path first,
// then ask status(), which follows the file and not a remembered flag. The path member is
// initialised from the scratch folder, so the folder must stay declared before it. A file that
// cannot be opened reads as empty text, so a search in it finds nothing.
class AutostartEntryTest : public ::testing::Test {
 protected:
  static std::string read(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  pelorin::testing::ScratchFolder scratch;
  fs::path dir = scratch.path();
};

TEST_F(AutostartEntryTest, RegisterWritesTheEntryAndUnregisterRemovesIt) {
  // The autostart folder does not exist yet, so registering has to create it as well as the entry.
  AutostartEntry entry(dir / "autostart", "/opt/pelorin/bin/pelorin");
  EXPECT_EQ(entry.status(), Status::notRegistered);
  ASSERT_TRUE(entry.registerItem());
  EXPECT_EQ(entry.status(), Status::enabled);
  const std::string body = read(dir / "autostart" / "pelorin.desktop");
  EXPECT_NE(body.find("[Desktop Entry]\n"), std::string::npos);
  EXPECT_NE(body.find("Type=Application\n"), std::string::npos);
  EXPECT_NE(body.find("Exec=\"/opt/pelorin/bin/pelorin\"\n"), std::string::npos);
  ASSERT_TRUE(entry.unregisterItem());
  EXPECT_FALSE(fs::exists(dir / "autostart" / "pelorin.desktop"));
  EXPECT_EQ(entry.status(), Status::notRegistered);
  EXPECT_TRUE(entry.unregisterItem());  // not registered: still fine
}

TEST_F(AutostartEntryTest, AnEntrySwitchedOffIsNotEnabled) {
  fs::create_directories(dir / "autostart");
  for (const char* line : {"Hidden=true", "X-GNOME-Autostart-enabled=false"}) {
    // The temporary stream truncates the old entry and closes at the end of the statement, so
    // status() sees just this line's version.
    std::ofstream(dir / "autostart" / "pelorin.desktop") << "[Desktop Entry]\nType=Application\n" << line << "\n";
    EXPECT_EQ(AutostartEntry(dir / "autostart", "/p").status(), Status::notRegistered) << line;
  }
  // The same line in another group does not count.
  std::ofstream(dir / "autostart" / "pelorin.desktop") << "[Desktop Entry]\nType=Application\n[Other]\nHidden=true\n";
  EXPECT_EQ(AutostartEntry(dir / "autostart", "/p").status(), Status::enabled);
}

TEST_F(AutostartEntryTest, AnUnwritableFolderRefusesBothCalls) {
  // A regular file in the folder's place makes every path below it fail, even for root, which
  // permission bits would not stop. Unregistering fails here too, unlike the plain case of a
  // missing entry, which succeeds.
  std::ofstream(dir / "autostart") << "a file where the folder should be";
  AutostartEntry entry(dir / "autostart", "/opt/pelorin");
  const auto registered = entry.registerItem();
  ASSERT_FALSE(registered);
  EXPECT_NE(registered.error().find("autostart"), std::string::npos);
  EXPECT_FALSE(entry.unregisterItem());
  EXPECT_EQ(entry.status(), Status::notRegistered);
}

TEST_F(AutostartEntryTest, WhatIsNotARegularEntryCountsAsNotRegisteredAndStays) {
  const fs::path folder = dir / "autostart";
  const fs::path path = folder / "pelorin.desktop";
  struct Case {
    const char* name;
    std::function<void()> make;
  };
  const Case cases[] = {
      {"fifo", [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
      {"link to /dev/zero", [&] { fs::create_symlink("/dev/zero", path); }},
      {"folder", [&] { fs::create_directories(path / "inside"); }},
      {"huge entry",
       [&] {
         // The padding alone is kMaxEntryBytes long, so the header lines push the file over the
         // limit. As # starts a comment, the entry is otherwise well formed and only its size
         // rules it out.
         std::ofstream(path) << "[Desktop Entry]\nType=Application\n"
                             << std::string(AutostartEntry::kMaxEntryBytes, '#') << "\n";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one path, so each starts from an empty folder. remove_all deletes a symlink
    // itself and does not follow it to /dev/zero.
    fs::remove_all(folder);
    fs::create_directories(folder);
    c.make();
    // symlink_status gives the type of the link, not of its target, so a link replaced by a file
    // would show up below.
    const auto type = fs::symlink_status(path).type();
    AutostartEntry entry(folder, "/opt/pelorin/bin/pelorin");
    // Returning at all is part of the check: a plain blocking open of a fifo without a writer
    // waits forever, and /dev/zero has no end.
    EXPECT_EQ(entry.status(), Status::notRegistered);
    if (type == fs::file_type::regular) continue;  // a regular file is the program's to replace
    EXPECT_FALSE(entry.registerItem());
    EXPECT_EQ(fs::symlink_status(path).type(), type);
  }
}

TEST_F(AutostartEntryTest, AnEntryThatIsALinkIsWrittenThroughIt) {
  const fs::path real = dir / "dotfiles" / "pelorin.desktop";
  fs::create_directories(real.parent_path());
  fs::create_directories(dir / "autostart");
  // The target's folder exists but the target does not, so the link dangles and registering must
  // create the file at its far end.
  fs::create_symlink(real, dir / "autostart" / "pelorin.desktop");
  AutostartEntry entry(dir / "autostart", "/opt/pelorin/bin/pelorin");
  ASSERT_TRUE(entry.registerItem());
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir / "autostart" / "pelorin.desktop")));
  EXPECT_NE(read(real).find("Exec=\"/opt/pelorin/bin/pelorin\"\n"), std::string::npos);
  EXPECT_EQ(entry.status(), Status::enabled);
}

TEST_F(AutostartEntryTest, ProgramPathsAreQuotedForTheExecLine) {
  struct Case {
    const char* path;
    const char* exec;
  };
  // Two layers of escaping add up. Quoting puts a backslash before a quote, backtick, dollar or
  // backslash, then the desktop file's string rule doubles each backslash: $ becomes \\$ and one
  // backslash becomes four. A percent sign is doubled because it starts a field code.
  const Case cases[] = {
      {"/usr/bin/pelorin", R"("/usr/bin/pelorin")"},
      {"/home/a b/pelorin", R"("/home/a b/pelorin")"},
      {"/x/$HOME/`id`/\"q\"", R"("/x/\\$HOME/\\`id\\`/\\"q\\"")"},
      {"/x/back\\slash", R"("/x/back\\\\slash")"},
      {"/x/100%/p", R"("/x/100%%/p")"},
  };
  for (const auto& c : cases) EXPECT_EQ(AutostartEntry::execValue(c.path), c.exec) << c.path;
  EXPECT_EQ(AutostartEntry::execValue("/x/line\nbreak"), "");
  // The folder exists in both calls, so the refusal comes from the program path: a line break
  // gives an empty Exec value, and a relative path is not accepted.
  EXPECT_FALSE(AutostartEntry(dir, "/x/line\nbreak").registerItem());
  EXPECT_FALSE(AutostartEntry(dir, "relative/pelorin").registerItem());
}

}  // namespace
