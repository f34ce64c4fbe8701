/*
 * Exercises the two binary files shared with the audio driver: reading the list of clients, and
 * setting one client's volume. The reading tests write raw bytes to a scratch folder and check
 * which records come back; the writing tests compare the resulting file byte for byte. Both
 * directions are also tried with links, foreign owners, cut-off records and, for reading, values
 * out of range. Tests that change a file's owner need root and are skipped without it.
 */
#include "DriverClientFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <span>
#include "ClientRecordBytes.h"

namespace pelorin::audio {
namespace {

namespace fs = std::filesystem;

using testing::clientRecordBytes;

constexpr uid_t kOtherUser = 65534;  // nobody

// A volume record is 8 bytes: the client's number, then the volume as a 32-bit float, both in the
// machine's own byte order.
std::string volumeRecord(std::uint32_t id, float volume) {
  std::string r(8, '\0');
  std::memcpy(r.data(), &id, 4);
  std::memcpy(r.data() + 4, &volume, 4);
  return r;
}

class DriverClientFileTest : public ::testing::Test {
 protected:
  // The process number and test name make the folder unique, so tests running in parallel
  // processes do not touch each other's files.
  fs::path dir = fs::temp_directory_path() / ("pelorin-clients-" + std::to_string(::getpid()) + "-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
  std::string clients = (dir / "clients.bin").string();
  std::string volumes = (dir / "volumes.bin").string();
  void SetUp() override { fs::create_directories(dir); }
  void TearDown() override { fs::remove_all(dir); }
  // The stream is a temporary, so it is flushed and closed at the end of the statement and a
  // reader opening the file next sees the whole content.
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
  // A client record takes 276 bytes: 8 for the two numbers, 256 for the name and 12 for the last
  // three fields. With 275 the record is one byte short and must be dropped, not padded.
  write(clients, clientRecordBytes(1, 2, "a").substr(0, 275));
  EXPECT_TRUE(readClientFile(clients).empty());
  // Two records and a stray byte make 2 * 276 + 1 = 553 bytes. The remainder is ignored and the
  // whole records before it still count.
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
  // The name fills bytes 8 to 263 with no NUL, and the volume starts at 264. The length must
  // therefore be bounded by the field, not found by searching for a terminator.
  write(clients, clientRecordBytes(1, 1, std::string(256, 'n'), 0.75f));
  const auto records = readClientFile(clients);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].name, std::string(256, 'n'));
  EXPECT_EQ(records[0].volume, 0.75f);
}

TEST_F(DriverClientFileTest, OnlyRegularFilesAreRead) {
  const std::string target = (dir / "target.bin").string();
  // The target holds a valid record, so an empty result is due to the link and not to the content.
  write(target, clientRecordBytes(1, 1, "x"));
  fs::create_symlink(target, clients);
  EXPECT_TRUE(readClientFile(clients).empty());  // not followed
  fs::remove(clients);

  ASSERT_EQ(::mkfifo(clients.c_str(), 0600), 0);  // no writer: a blocking open would never return
  // The time limit makes a slow return count as a failure too; a reader that waited for a writer
  // would hang at the call itself.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(readClientFile(clients).empty());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  fs::remove(clients);

  fs::create_directory(clients);
  EXPECT_TRUE(readClientFile(clients).empty());
  fs::remove(clients);

  // Another user's file carries that user's clients, not ours.
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  write(clients, clientRecordBytes(1, 1, "x"));
  ASSERT_EQ(::chown(clients.c_str(), kOtherUser, kOtherUser), 0);
  EXPECT_TRUE(readClientFile(clients).empty());
  // Handing the same file back and reading it again shows that the owner was the reason for the
  // refusal, not the bytes.
  ASSERT_EQ(::chown(clients.c_str(), ::geteuid(), ::getegid()), 0);
  EXPECT_EQ(readClientFile(clients).size(), 1u);
}

TEST_F(DriverClientFileTest, AVolumeFileOfAnotherUserIsNotCarriedOver) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  write(volumes, volumeRecord(3, 0.1f));
  ASSERT_EQ(::chown(volumes.c_str(), kOtherUser, kOtherUser), 0);
  ASSERT_TRUE(writeClientVolume(4, 0.5f, volumes));
  // Record 3 from the foreign file is gone. The owner checked below shows that the file was
  // replaced, since rewriting it in place would have kept the other user as owner.
  EXPECT_EQ(read(volumes), volumeRecord(4, 0.5f));
  struct stat info{};
  ASSERT_EQ(::stat(volumes.c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, ::geteuid());
}

TEST_F(DriverClientFileTest, OversizedFileIsReadUpToTheCap) {
  std::string big;
  // 1100 records make 303600 bytes, more than the cap. The first 1024 are kept, numbered 0 to
  // 1023, so the cut falls at the end of the file and not at its start.
  for (std::uint32_t i = 0; i < 1100; ++i) big += clientRecordBytes(i, 1, "c");
  write(clients, big);
  const auto records = readClientFile(clients);
  EXPECT_EQ(records.size(), kClientFileLimit / kClientRecordSize);
  EXPECT_EQ(records.back().clientID, 1023u);
}

TEST_F(DriverClientFileTest, SetVolumeRewritesOrAppends) {
  ASSERT_TRUE(writeClientVolume(4, 0.5f, volumes));  // no file yet: the one record
  EXPECT_EQ(read(volumes), volumeRecord(4, 0.5f));

  // The three trailing bytes are no whole record. They must go on rewriting, or a record appended
  // later would start at offset 19 instead of 16 and be misread.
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
  // The file ends up readable and writable by its owner alone, whatever mode the earlier file had.
  EXPECT_EQ(fs::status(volumes).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(DriverClientFileTest, SymlinkAtTheVolumePathIsReplacedNotFollowed) {
  const std::string victim = (dir / "victim").string();
  write(victim, "keep me");
  fs::create_symlink(victim, volumes);
  ASSERT_TRUE(writeClientVolume(1, 0.25f, volumes));
  EXPECT_EQ(read(victim), "keep me");
  EXPECT_FALSE(fs::is_symlink(volumes));
  EXPECT_EQ(read(volumes), volumeRecord(1, 0.25f));
  // The two entries are the victim and the new volume file. A third would be a leftover from the
  // replacement.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator{}), 2);  // no temporary left
}

// The file is writable by any local user: records no writer would make are
// skipped, and the records around them still count.
TEST_F(DriverClientFileTest, RecordsNoWriterWouldMakeAreSkipped) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    const char* what;
    std::string bytes;
  } hostile[] = {
      {"random bytes for a name", clientRecordBytes(10, 1, "\xFF\xFE\x80" "com.x\xC3")},
      {"a cut character", clientRecordBytes(11, 1, "com.x\xE2\x82")},
      {"an overlong slash", clientRecordBytes(12, 1, "com\xC0\xAFx")},
      {"a line break", clientRecordBytes(13, 1, "com.x\nfake")},
      {"an escape", clientRecordBytes(14, 1, "com.\x1B[31mx")},
      {"a negative process id", clientRecordBytes(15, -1, "com.x")},
      {"a NaN volume", clientRecordBytes(16, 1, "com.x", nan)},
      {"an infinite volume", clientRecordBytes(17, 1, "com.x", inf)},
      {"a huge volume", clientRecordBytes(18, 1, "com.x", 1e30f)},
      {"a volume past the slider", clientRecordBytes(19, 1, "com.x", 1.51f)},
      {"a negative volume", clientRecordBytes(20, 1, "com.x", -0.01f)},
      {"a NaN peak", clientRecordBytes(21, 1, "com.x", 1.0f, nan)},
      {"a huge peak", clientRecordBytes(22, 1, "com.x", 1.0f, 1e30f)},
      {"a negative peak", clientRecordBytes(23, 1, "com.x", 1.0f, -0.5f)},
  };
  // The good records sit on the edges of what is accepted: volumes 0 and 1.5, peaks 0 and 4,
  // process number 0.
  std::string file = clientRecordBytes(1, 100, "com.spotify.client", 0.0f, 0.0f);
  // A good record follows each bad one, so a parser that stopped or lost its place at a bad record
  // would come up short. Of 30 records, 16 remain: the first, 14 with number 2, and the last.
  for (const auto& h : hostile) file += h.bytes + clientRecordBytes(2, 200, "org.videolan.vlc", 1.5f, 4.0f, 1);
  file += clientRecordBytes(3, 0, "com.ejemplo.música", 1.0f, 0.5f);
  write(clients, file);
  const auto records = readClientFile(clients);
  ASSERT_EQ(records.size(), 2 + std::size(hostile));
  EXPECT_EQ(records.front().name, "com.spotify.client");
  for (std::size_t i = 1; i + 1 < records.size(); ++i) EXPECT_EQ(records[i].clientID, 2u) << hostile[i - 1].what;
  EXPECT_EQ(records.back().name, "com.ejemplo.música");  // UTF-8 beyond ASCII is fine

  // Parsing each bad record alone confirms that it is refused for its own content, independent of
  // its neighbours.
  for (const auto& h : hostile) {
    std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(h.bytes.data()), h.bytes.size());
    EXPECT_TRUE(parseClientRecords(bytes).empty()) << h.what;
  }
}

TEST_F(DriverClientFileTest, AFileOfRandomRecordsYieldsAlmostNothing) {
  // The fixed seed gives the same bytes on each run, so the small allowance below cannot make the
  // test fail now and then.
  std::mt19937 random(7);
  std::string file(kClientFileLimit, '\0');
  for (char& c : file) c = static_cast<char>(random());
  write(clients, file);
  // Random bytes are seldom UTF-8 up to the first NUL and a finite volume and
  // peak in range at once.
  EXPECT_LE(readClientFile(clients).size(), 2u);
}

TEST_F(DriverClientFileTest, WriteFailureIsReported) {
  // A missing parent folder is not created; the failure comes back as false and not as an
  // exception.
  EXPECT_FALSE(writeClientVolume(1, 1.0f, (dir / "missing-folder" / "volumes.bin").string()));
}

}  // namespace
}  // namespace pelorin::audio
