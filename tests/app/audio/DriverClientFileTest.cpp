#include "DriverClientFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include "ClientRecordBytes.h"

namespace pelorin::audio {
namespace {

namespace fs = std::filesystem;

using testing::clientRecordBytes;

std::string volumeRecord(std::uint32_t id, float volume) {
  std::string r(8, '\0');
  std::memcpy(r.data(), &id, 4);
  std::memcpy(r.data() + 4, &volume, 4);
  return r;
}

class DriverClientFileTest : public ::testing::Test {
 protected:
  fs::path dir = fs::temp_directory_path() / ("pelorin-clients-" + std::to_string(::getpid()) + "-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
  std::string clients = (dir / "clients.bin").string();
  std::string volumes = (dir / "volumes.bin").string();
  void SetUp() override { fs::create_directories(dir); }
  void TearDown() override { fs::remove_all(dir); }
  static void write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  }
  static std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
};

TEST_F(DriverClientFileTest, WholeRecordsOnly) {
  EXPECT_TRUE(readClientFile(clients).empty());  // missing
  write(clients, clientRecordBytes(1, 2, "a").substr(0, 275));
  EXPECT_TRUE(readClientFile(clients).empty());
  write(clients, clientRecordBytes(7, 70, "com.spotify.client", 0.5f, 0.25f, 1) + clientRecordBytes(9, 90, "b") +
                     std::string(1, 'x'));  // 553 bytes
  const auto records = readClientFile(clients);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].clientID, 7u);
  EXPECT_EQ(records[0].processID, 70);
  EXPECT_EQ(records[0].name, "com.spotify.client");
  EXPECT_EQ(records[0].volume, 0.5f);
  EXPECT_EQ(records[0].peak, 0.25f);
  EXPECT_EQ(records[0].muted, 1);
  EXPECT_EQ(records[1].name, "b");
}

TEST_F(DriverClientFileTest, NameWithoutTerminatorStopsAtItsField) {
  write(clients, clientRecordBytes(1, 1, std::string(256, 'n'), 0.75f));
  const auto records = readClientFile(clients);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].name, std::string(256, 'n'));
  EXPECT_EQ(records[0].volume, 0.75f);
}

TEST_F(DriverClientFileTest, OnlyRegularFilesAreRead) {
  const std::string target = (dir / "target.bin").string();
  write(target, clientRecordBytes(1, 1, "x"));
  fs::create_symlink(target, clients);
  EXPECT_TRUE(readClientFile(clients).empty());  // not followed
  fs::remove(clients);

  ASSERT_EQ(::mkfifo(clients.c_str(), 0600), 0);  // no writer: a blocking open would never return
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(readClientFile(clients).empty());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  fs::remove(clients);

  fs::create_directory(clients);
  EXPECT_TRUE(readClientFile(clients).empty());
}

TEST_F(DriverClientFileTest, OversizedFileIsReadUpToTheCap) {
  std::string big;
  for (std::uint32_t i = 0; i < 1100; ++i) big += clientRecordBytes(i, 1, "c");
  write(clients, big);
  const auto records = readClientFile(clients);
  EXPECT_EQ(records.size(), kClientFileLimit / kClientRecordSize);
  EXPECT_EQ(records.back().clientID, 1023u);
}

TEST_F(DriverClientFileTest, SetVolumeRewritesOrAppends) {
  ASSERT_TRUE(writeClientVolume(4, 0.5f, volumes));  // no file yet: the one record
  EXPECT_EQ(read(volumes), volumeRecord(4, 0.5f));

  write(volumes, volumeRecord(3, 0.1f) + volumeRecord(5, 0.2f) + "xyz");
  ASSERT_TRUE(writeClientVolume(5, 0.9f, volumes));
  EXPECT_EQ(read(volumes), volumeRecord(3, 0.1f) + volumeRecord(5, 0.9f));
  ASSERT_TRUE(writeClientVolume(8, 1.0f, volumes));
  EXPECT_EQ(read(volumes), volumeRecord(3, 0.1f) + volumeRecord(5, 0.9f) + volumeRecord(8, 1.0f));

  write(volumes, volumeRecord(2, 0.3f) + volumeRecord(2, 0.4f));
  ASSERT_TRUE(writeClientVolume(2, 0.7f, volumes));  // every record of the client
  EXPECT_EQ(read(volumes), volumeRecord(2, 0.7f) + volumeRecord(2, 0.7f));

  write(volumes, "abc");  // shorter than a record
  ASSERT_TRUE(writeClientVolume(6, 0.6f, volumes));
  EXPECT_EQ(read(volumes), volumeRecord(6, 0.6f));
  EXPECT_EQ(fs::status(volumes).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
}

TEST_F(DriverClientFileTest, SymlinkAtTheVolumePathIsReplacedNotFollowed) {
  const std::string victim = (dir / "victim").string();
  write(victim, "keep me");
  fs::create_symlink(victim, volumes);
  ASSERT_TRUE(writeClientVolume(1, 0.25f, volumes));
  EXPECT_EQ(read(victim), "keep me");
  EXPECT_FALSE(fs::is_symlink(volumes));
  EXPECT_EQ(read(volumes), volumeRecord(1, 0.25f));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator{}), 2);  // no temporary left
}

TEST_F(DriverClientFileTest, WriteFailureIsReported) {
  EXPECT_FALSE(writeClientVolume(1, 1.0f, (dir / "missing-folder" / "volumes.bin").string()));
}

}  // namespace
}  // namespace pelorin::audio
