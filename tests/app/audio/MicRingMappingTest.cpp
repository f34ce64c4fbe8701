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
      {"symbolic link",
       [](MicRingMappingTest& t) {
         const fs::path target = t.dir / "target";
         fs::rename(t.makeRing(1), target);
         fs::create_symlink(target, t.path);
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

}  // namespace
}  // namespace pelorin::audio
