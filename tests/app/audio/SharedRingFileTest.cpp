#include "SharedRingFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "PelorinSharedRing.h"

namespace pelorin::audio {
namespace {

namespace fs = std::filesystem;

class SharedRingFileTest : public ::testing::Test {
 protected:
  SharedRingFileTest() {
    dir = fs::path(::testing::TempDir()) / ("ring-" + std::to_string(::getpid()));
    fs::create_directories(dir);
  }
  ~SharedRingFileTest() override { fs::remove_all(dir); }

  fs::path file(const char* name, std::size_t size) {
    const fs::path p = dir / name;
    std::ofstream(p, std::ios::binary).close();
    fs::resize_file(p, size);
    return p;
  }
  fs::path dir;
};

TEST_F(SharedRingFileTest, MapsARegularFileOfTheFullSizeSharedWithOtherMappings) {
  const auto path = file("ring.shm", ring::kFileSize);
  auto writer = SharedRingFile::open(path, SharedRingFile::Access::ReadWrite);
  auto reader = SharedRingFile::open(path, SharedRingFile::Access::ReadOnly);
  ASSERT_TRUE(writer);
  ASSERT_TRUE(reader);
  static_cast<ring::PelorinSharedAudio*>(writer->data())->capacity = 65536;
  EXPECT_EQ(static_cast<const ring::PelorinSharedAudio*>(reader->data())->capacity, 65536u);
  struct stat info{};
  ::stat(path.c_str(), &info);
  EXPECT_EQ(writer->inode(), info.st_ino);

  SharedRingFile moved = std::move(*writer);
  EXPECT_NE(moved.data(), nullptr);
  EXPECT_EQ(writer->data(), nullptr);
}

TEST_F(SharedRingFileTest, RefusesLinksShortFilesDirectoriesAndFifos) {
  const auto real = file("real.shm", ring::kFileSize);
  fs::create_symlink(real, dir / "link.shm");
  file("short.shm", ring::kFileSize - 1);
  fs::create_directory(dir / "dir.shm");
  ASSERT_EQ(::mkfifo((dir / "fifo.shm").c_str(), 0600), 0);
  using E = SharedRingFile::OpenError;
  const struct {
    const char* name;
    SharedRingFile::Access access;
    E error;
  } cases[] = {
      {"missing.shm", SharedRingFile::Access::ReadWrite, E::Missing},
      {"link.shm", SharedRingFile::Access::ReadWrite, E::Missing},
      {"link.shm", SharedRingFile::Access::ReadOnly, E::Missing},
      {"short.shm", SharedRingFile::Access::ReadWrite, E::TooShort},
      {"dir.shm", SharedRingFile::Access::ReadOnly, E::NotARegularFile},
      {"fifo.shm", SharedRingFile::Access::ReadOnly, E::NotARegularFile},
  };
  for (const auto& tc : cases) {
    const auto opened = SharedRingFile::open(dir / tc.name, tc.access);
    ASSERT_FALSE(opened) << tc.name;
    EXPECT_EQ(opened.error(), tc.error) << tc.name;
  }
}

TEST_F(SharedRingFileTest, ResolvesTheFixedPathOrTheSameNameInTheRingFolder) {
  ::unsetenv("PELORIN_RING_DIR");
  EXPECT_EQ(SharedRingFile::resolvePath(ring::kOutputRingPath), "/tmp/pelorin_audio.shm");
  ::setenv("PELORIN_RING_DIR", "/var/tmp/rings", 1);
  EXPECT_EQ(SharedRingFile::resolvePath(ring::kOutputRingPath), "/var/tmp/rings/pelorin_audio.shm");
  EXPECT_EQ(SharedRingFile::resolvePath(ring::kMicRingPath), "/var/tmp/rings/pelorin_mic.shm");
  ::unsetenv("PELORIN_RING_DIR");
}

}  // namespace
}  // namespace pelorin::audio
