#include "MicRingMapping.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <cstring>
#include <fstream>
#include <functional>

namespace pelorin::audio {
namespace {

namespace fs = std::filesystem;

class MicRingMappingTest : public ::testing::Test {
 public:
  MicRingMappingTest() {
    dir = fs::path(::testing::TempDir()) / ("mic-ring-" + std::to_string(::getpid()));
    path = dir / "pelorin_mic.shm";
    fs::create_directories(dir);
  }
  ~MicRingMappingTest() override { fs::remove_all(dir); }

  // A ring file as the driver creates it, with the given read counter.
  fs::path makeRing(std::int64_t readCycles, std::size_t size = ring::kFileSize) {
    fs::remove(path);
    {
      std::ofstream out(path, std::ios::binary);
      std::vector<char> bytes(size, 0);
      if (size >= 32) std::memcpy(bytes.data() + 24, &readCycles, 8);
      out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    return path;
  }

  fs::path dir;
  fs::path path;
  MicRingMapping mapping;
};

TEST_F(MicRingMappingTest, MapsBothWaysAndSeesTheSameFileUntilItIsReplaced) {
  EXPECT_EQ(mapping.check(path), MicRingMapping::Check::Missing);
  makeRing(7);
  EXPECT_EQ(mapping.check(path), MicRingMapping::Check::Changed);
  ASSERT_TRUE(mapping.remap(path));
  ASSERT_NE(mapping.writable(), nullptr);
  EXPECT_TRUE(mapping.hasReadOnly());
  EXPECT_EQ(mapping.readCycles(), 7);
  struct stat info{};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(mapping.inode(), static_cast<std::uint64_t>(info.st_ino));
  EXPECT_EQ(mapping.device(), static_cast<std::uint64_t>(info.st_dev));
  EXPECT_EQ(mapping.check(path), MicRingMapping::Check::Unchanged);

  // Writes through one mapping show through the other.
  ring::atomicField(mapping.writable()->readCycles).store(9);
  EXPECT_EQ(mapping.readCycles(), 9);

  fs::remove(path);
  EXPECT_EQ(mapping.check(path), MicRingMapping::Check::Missing);  // what is mapped stays
  EXPECT_EQ(mapping.readCycles(), 9);

  const fs::path other = dir / "other";
  fs::rename(makeRing(3), other);  // keep the old inode from being reused
  makeRing(3);
  EXPECT_EQ(mapping.check(path), MicRingMapping::Check::Changed);
  ASSERT_TRUE(mapping.remap(path));
  EXPECT_EQ(mapping.readCycles(), 3);
}

TEST_F(MicRingMappingTest, MapsNothingButARegularFileOfTheFullSizeAtThePathItself) {
  const struct {
    const char* name;
    std::function<void(MicRingMappingTest&)> make;
  } cases[] = {
      {"short file", [](MicRingMappingTest& t) { t.makeRing(1, ring::kFileSize - 4); }},
      {"hard link",
       [](MicRingMappingTest& t) {
         t.makeRing(1);
         fs::create_hard_link(t.path, t.dir / "private");
       }},
      {"directory", [](MicRingMappingTest& t) { fs::create_directory(t.path); }},
      {"FIFO", [](MicRingMappingTest& t) { ASSERT_EQ(::mkfifo(t.path.c_str(), 0600), 0); }},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    tc.make(*this);
    EXPECT_EQ(mapping.check(path), MicRingMapping::Check::Changed);
    EXPECT_FALSE(mapping.remap(path));
    EXPECT_EQ(mapping.writable(), nullptr);
    EXPECT_FALSE(mapping.hasReadOnly());
    EXPECT_EQ(mapping.readCycles(), 0);
    EXPECT_EQ(mapping.inode(), 0u);
  }
}

TEST_F(MicRingMappingTest, ASymbolicLinkCountsAsMissingAndKeepsWhatIsMapped) {
  makeRing(5);
  ASSERT_TRUE(mapping.remap(path));
  const fs::path target = dir / "target";
  fs::rename(path, target);
  fs::create_symlink(target, path);
  EXPECT_EQ(mapping.check(path), MicRingMapping::Check::Missing);
  EXPECT_EQ(mapping.readCycles(), 5);
}

// A file that cannot be mapped is tried once per change of the file, so that
// a failure is not retried (and logged) on every check.
TEST_F(MicRingMappingTest, AnUnusableFileIsTriedAgainOnlyOnceItChanges) {
  makeRing(1, ring::kFileSize - 4);
  ASSERT_EQ(mapping.check(path), MicRingMapping::Check::Changed);
  EXPECT_FALSE(mapping.remap(path));
  EXPECT_EQ(mapping.check(path), MicRingMapping::Check::Unchanged);
  EXPECT_EQ(mapping.check(path), MicRingMapping::Check::Unchanged);
  fs::resize_file(path, ring::kFileSize);  // the driver sizes it
  ASSERT_EQ(mapping.check(path), MicRingMapping::Check::Changed);
  EXPECT_TRUE(mapping.remap(path));
  EXPECT_NE(mapping.writable(), nullptr);

  if (::geteuid() != 0) {  // root may write anything
    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    ASSERT_EQ(mapping.check(path), MicRingMapping::Check::Changed);
    EXPECT_TRUE(mapping.remap(path));  // the read-only mapping works
    EXPECT_EQ(mapping.writable(), nullptr);
    EXPECT_EQ(mapping.check(path), MicRingMapping::Check::Unchanged);
  }
}

TEST_F(MicRingMappingTest, ARingCutShortUnderTheMappingCountsAsChanged) {
  makeRing(4);
  ASSERT_TRUE(mapping.remap(path));
  fs::resize_file(path, 4096);
  EXPECT_EQ(mapping.writable()->samples[100000], 0.0f);  // the pages past the end: zeros, no bus error
  EXPECT_EQ(mapping.writable()->capacity, 0u);  // the whole mapping, header too
  fs::resize_file(path, ring::kFileSize);  // back to the size it had: only the fault tells
  EXPECT_EQ(mapping.check(path), MicRingMapping::Check::Changed);
  ASSERT_TRUE(mapping.remap(path));
  EXPECT_EQ(mapping.check(path), MicRingMapping::Check::Unchanged);
}

}  // namespace
}  // namespace pelorin::audio
