// Small stores on disk: what a read takes (a regular file within its bound,
// never waiting on what sits at the path) and how a write lands (through
// links, never over something that is not a regular file, permissions kept).
#include "core/StoreFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/ScratchFolder.h"

namespace fs = std::filesystem;
using namespace pelorin::files;

namespace {

// A file that cannot be opened reads as empty text, so the tests compare with non-empty text when
// they mean that a file was written.
std::string textOf(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void writeText(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

class StoreFileTest : public ::testing::Test {
 protected:
  pelorin::testing::ScratchFolder scratch;
  // Built from `scratch`, which must stay declared above it because members are initialised in
  // declaration order.
  fs::path store = scratch / "store.json";
};

TEST_F(StoreFileTest, ReadsOnlyARegularFileWithinItsBound) {
  writeText(scratch / "small", "{\"a\":1}");
  // This file and the next sit on either side of the 64-byte bound used below: 64 bytes are read,
  // 65 are refused as too large.
  writeText(scratch / "exact", std::string(64, 'x'));
  writeText(scratch / "long", std::string(65, 'x'));
  fs::create_directory(scratch / "folder");
  ASSERT_EQ(::mkfifo((scratch / "fifo").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", scratch / "zero");
  fs::create_symlink(scratch / "small", scratch / "link");
  fs::create_symlink(scratch / "nowhere", scratch / "dangling");
  // A link that names itself never resolves. It is expected as unreadable, not missing, unlike the
  // dangling link, whose target simply does not exist.
  fs::create_symlink(scratch / "loop", scratch / "loop");

  struct Case {
    const char* name;
    std::optional<std::string> text;
    // Compared only when `text` is empty; the rows that expect text leave it value-initialised.
    ReadFailure failure;
  };
  const Case cases[] = {
      {"small", "{\"a\":1}", {}},
      {"exact", std::string(64, 'x'), {}},
      {"link", "{\"a\":1}", {}},  // a link to a regular file reads it
      {"long", std::nullopt, ReadFailure::tooLarge},
      {"folder", std::nullopt, ReadFailure::notRegular},
      {"fifo", std::nullopt, ReadFailure::notRegular},  // no writer: an ordinary open would wait for ever
      {"zero", std::nullopt, ReadFailure::notRegular},  // endless bytes
      {"missing", std::nullopt, ReadFailure::missing},
      {"dangling", std::nullopt, ReadFailure::missing},
      {"loop", std::nullopt, ReadFailure::unreadable},
  };
  for (const Case& c : cases) {
    const auto read = readStoreFile(scratch / c.name, 64);
    if (c.text) {
      // Asserted rather than expected, because the next line dereferences the result.
      ASSERT_TRUE(read.has_value()) << c.name << ": " << describe(read.error());
      EXPECT_EQ(*read, *c.text) << c.name;
    } else {
      ASSERT_FALSE(read.has_value()) << c.name;
      EXPECT_EQ(read.error(), c.failure) << c.name << ": " << describe(read.error());
    }
  }
  // A bound of zero does not hide that the file is missing, and an empty file still fits it, since
  // 0 bytes do not exceed 0.
  EXPECT_EQ(readStoreFile(scratch / "empty-does-not-exist", 0).error(), ReadFailure::missing);
  writeText(scratch / "empty", "");
  // The fallback "x" differs from the expected empty text, so a failed read cannot pass for an
  // empty file.
  EXPECT_EQ(readStoreFile(scratch / "empty", 0).value_or("x"), "");
}

TEST_F(StoreFileTest, AWriteGoesThroughLinksAndKeepsThem) {
  // store.json -> ../real/one.json (relative) -> two.json (relative to its own folder)
  fs::create_directories(scratch / "real");
  writeText(scratch / "real" / "two.json", "old");
  // The target is relative to `real`, where this link lies. Resolved against the scratch folder it
  // would name scratch/two.json, and the writeTarget() check below would fail.
  fs::create_symlink("two.json", scratch / "real" / "one.json");
  fs::create_symlink(fs::path("real") / "one.json", store);
  ASSERT_EQ(writeTarget(store).value(), scratch / "real" / "two.json");

  ASSERT_TRUE(writeStoreFile(store, "new").has_value());
  // symlink_status() looks at the link itself. Plain status() would follow it and report the
  // regular file behind it.
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(store)));
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(scratch / "real" / "one.json")));
  EXPECT_EQ(textOf(scratch / "real" / "two.json"), "new");
  EXPECT_EQ(readStoreFile(store, 64).value_or(""), "new");

  // A dangling link gets the file it names.
  fs::create_symlink(scratch / "real" / "later.json", scratch / "dangling");
  // The target need not exist beforehand: later.json is created in `real` and the link stays as it
  // was.
  ASSERT_TRUE(writeStoreFile(scratch / "dangling", "made").has_value());
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(scratch / "dangling")));
  EXPECT_EQ(textOf(scratch / "real" / "later.json"), "made");

  // No temporary file is left beside the stores.
  int entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(scratch / "real")) ++entries;
  // The three are two.json, one.json and later.json; a leftover from either write would make it
  // four.
  EXPECT_EQ(entries, 3);
}

TEST_F(StoreFileTest, AWriteNeverReplacesWhatIsNotARegularFile) {
  // The inner folder makes the outer one non-empty, so finding it afterwards shows that the whole
  // tree survived the refused write.
  fs::create_directories(scratch / "folder" / "inside");
  ASSERT_EQ(::mkfifo((scratch / "fifo").c_str(), 0600), 0);
  // The links to a device and to the FIFO show that the kind of the final target decides, not that
  // of the link. An ordinary open of /dev/null would take the text and report success.
  fs::create_symlink("/dev/null", scratch / "device");
  fs::create_symlink(scratch / "fifo", scratch / "to-fifo");
  fs::create_symlink(scratch / "loop", scratch / "loop");
  for (const char* name : {"folder", "fifo", "device", "to-fifo", "loop"}) {
    EXPECT_FALSE(writeStoreFile(scratch / name, "text").has_value()) << name;
  }
  EXPECT_TRUE(fs::is_directory(scratch / "folder" / "inside"));
  EXPECT_TRUE(fs::is_fifo(scratch / "fifo"));
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(scratch / "device")));
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(scratch / "to-fifo")));
}

TEST_F(StoreFileTest, AWriteKeepsThePermissionsAndNeedsItsFolder) {
  writeText(store, "old");
  // Mode 0640, which a newly created file would not get under the common umask of 022 (that gives
  // 0644), so a write that replaces the file has to carry the mode over.
  const auto kept = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
  fs::permissions(store, kept);
  ASSERT_TRUE(writeStoreFile(store, "new").has_value());
  EXPECT_EQ(fs::status(store).permissions() & fs::perms::all, kept);
  EXPECT_EQ(textOf(store), "new");

  EXPECT_FALSE(writeStoreFile(scratch / "no-such-folder" / "c.json", "deep").has_value());
  // The refused write must not have created the missing parent on its way.
  EXPECT_FALSE(fs::exists(scratch / "no-such-folder"));
}

TEST_F(StoreFileTest, AnOwnerOnlyWriteTakesEveryBitFromGroupAndOthers) {
  const auto ownerOnly = fs::perms::owner_read | fs::perms::owner_write;
  // A file the user made readable by all, and one made by the write.
  writeText(store, "old");
  // Mode 0644 before the write and 0600 after it: here the access asked for wins over the
  // permissions the file had, unlike the default write in the test above.
  fs::permissions(store, ownerOnly | fs::perms::group_read | fs::perms::others_read);
  ASSERT_TRUE(writeStoreFile(store, "secret", Access::ownerOnly).has_value());
  EXPECT_EQ(fs::status(store).permissions() & fs::perms::all, ownerOnly);
  EXPECT_EQ(textOf(store), "secret");
  // No earlier file supplies a mode here, so 0600 has to come from the access argument.
  ASSERT_TRUE(writeStoreFile(scratch / "fresh.json", "secret", Access::ownerOnly).has_value());
  EXPECT_EQ(fs::status(scratch / "fresh.json").permissions() & fs::perms::all, ownerOnly);
}

}  // namespace
