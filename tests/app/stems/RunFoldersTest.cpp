// What other local users can plant in the shared temporary folder among the
// studio's run folders: nothing there stops the clean-up at start, nothing of
// theirs is removed, and no record is read through a link or without bound.
#include "RunFolders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "TemporaryFolder.h"

namespace pelorin::stems {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kOtherUser = 65534;  // nobody

class RunFoldersTest : public ::testing::Test {
 protected:
  RunFoldersTest() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    deadRecord = std::to_string(child) + " 12345\n";
  }
  // A run folder with a stem in it; the caller gives it its owner record.
  fs::path endedRun(const std::string& name) {
    const fs::path folder = tmp / name;
    fs::create_directory(folder);
    std::ofstream(folder / "drums.wav") << "stem";
    return folder;
  }

  pelorin::testing::TemporaryFolder scratch;
  fs::path tmp = scratch.path();
  std::string deadRecord;  // the owner line of a process that no longer runs
};

struct PlantedRecord {
  const char* name;
  bool needsRoot;
  std::function<void(const fs::path& folder, const fs::path& tmp, const std::string& deadRecord)> plant;
};

class PlantedRecordTest : public RunFoldersTest, public ::testing::WithParamInterface<PlantedRecord> {};

// Each folder would go if its record were its own; as planted, it stays,
// and the clean-up returns (a blocking read of a FIFO would never return).
TEST_P(PlantedRecordTest, LeavesTheFolderAndGoesOn) {
  const PlantedRecord& c = GetParam();
  if (c.needsRoot && ::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  const fs::path planted = endedRun("stemstudio-PLANTED");
  c.plant(planted, tmp, deadRecord);
  const fs::path ended = endedRun("stemstudio-ENDED");
  std::ofstream(ended / kOwnerRecordName) << deadRecord;

  EXPECT_EQ(removeStaleRunFolders(tmp), 1);
  EXPECT_TRUE(fs::exists(planted / "drums.wav"));
  EXPECT_FALSE(fs::exists(ended));
}

INSTANTIATE_TEST_SUITE_P(
    Records, PlantedRecordTest,
    ::testing::Values(
        PlantedRecord{"Fifo", false,
                      [](const fs::path& folder, const fs::path&, const std::string&) {
                        ASSERT_EQ(::mkfifo((folder / kOwnerRecordName).c_str(), 0600), 0);
                      }},
        PlantedRecord{"LinkToARecord", false,
                      [](const fs::path& folder, const fs::path& tmp, const std::string& dead) {
                        std::ofstream(tmp / "record") << dead;
                        fs::create_symlink(tmp / "record", folder / kOwnerRecordName);
                      }},
        PlantedRecord{"LinkToAnEndlessDevice", false,
                      [](const fs::path& folder, const fs::path&, const std::string&) {
                        fs::create_symlink("/dev/zero", folder / kOwnerRecordName);
                      }},
        PlantedRecord{"HugeRecord", false,
                      [](const fs::path& folder, const fs::path&, const std::string& dead) {
                        std::ofstream(folder / kOwnerRecordName) << dead << std::string(1 << 20, '\n');
                      }},
        PlantedRecord{"RecordOfAnotherUser", true,
                      [](const fs::path& folder, const fs::path&, const std::string& dead) {
                        std::ofstream(folder / kOwnerRecordName) << dead;
                        ASSERT_EQ(::chown((folder / kOwnerRecordName).c_str(), kOtherUser, kOtherUser), 0);
                      }},
        PlantedRecord{"FolderOfAnotherUser", true,
                      [](const fs::path& folder, const fs::path&, const std::string& dead) {
                        std::ofstream(folder / kOwnerRecordName) << dead;
                        for (const fs::path& p : {folder / kOwnerRecordName, folder / "drums.wav", folder})
                          ASSERT_EQ(::chown(p.c_str(), kOtherUser, kOtherUser), 0);
                      }}),
    [](const auto& info) { return std::string(info.param.name); });

// A record lists the run's decoded song; another user's file under such a
// name is that user's, whatever a record says.
TEST_F(RunFoldersTest, AListedFileOfAnotherUserStays) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  const fs::path mine = tmp / "stemstudio-src-MINE.wav";
  const fs::path theirs = tmp / "stemstudio-src-THEIRS.wav";
  std::ofstream(mine) << "song";
  std::ofstream(theirs) << "song";
  ASSERT_EQ(::chown(theirs.c_str(), kOtherUser, kOtherUser), 0);
  const fs::path ended = endedRun("stemstudio-ENDED");
  std::ofstream(ended / kOwnerRecordName) << deadRecord << mine.string() << '\n' << theirs.string() << '\n';

  EXPECT_EQ(removeStaleRunFolders(tmp), 1);
  EXPECT_FALSE(fs::exists(ended));
  EXPECT_FALSE(fs::exists(mine));
  EXPECT_TRUE(fs::exists(theirs));
}

}  // namespace
}  // namespace pelorin::stems
