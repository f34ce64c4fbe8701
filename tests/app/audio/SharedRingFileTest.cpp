/*
 * Tests SharedRingFile against real files in a temporary folder: which paths it maps or refuses,
 * where the ring files are looked up, and what a mapping does once its file shrinks. Most tests
 * make a file with the fixture's file(), open it, and then read or write the ring structures
 * through data(). The truncation tests follow one path: a touch beyond the file's end faults, the
 * mapping reads as zeros and reports broken(), and remapInPlace brings the file back at the same
 * address. Environment variables and the SIGBUS handler belong to the whole process, so one test
 * restores the variables and another runs in a child process.
 */
#include "SharedRingFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <cmath>
#include <csignal>
#include <vector>

#include "EqualizerFilterBank.h"
#include "OutputRenderer.h"
#include "PelorinSharedRing.h"
#include "RingFolder.h"
#include "RealtimeMirrors.h"
#include "RingFaultGuard.h"

namespace pelorin::audio {
namespace {

namespace fs = std::filesystem;

// Gives each test a folder of its own process, since the process id is part of the name. Test
// processes running side by side therefore don't share files, and the destructor removes whatever
// a test left behind, links and fifos included.
class SharedRingFileTest : public ::testing::Test {
 protected:
  SharedRingFileTest() {
    dir = fs::path(::testing::TempDir()) / ("ring-" + std::to_string(::getpid()));
    fs::create_directories(dir);
  }
  ~SharedRingFileTest() override { fs::remove_all(dir); }

  // Makes a file of exactly size bytes. Closing the fresh stream leaves it empty, and resize_file
  // then extends it with zero bytes, so a new ring starts with zeros in all its fields.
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
  // The value is written through one mapping and read through the other. Private, copy-on-write
  // pages would leave the reader at 0.
  static_cast<ring::PelorinSharedAudio*>(writer->data())->capacity = 65536;
  EXPECT_EQ(static_cast<const ring::PelorinSharedAudio*>(reader->data())->capacity, 65536u);
  struct stat info{};
  ::stat(path.c_str(), &info);
  EXPECT_EQ(writer->inode(), info.st_ino);

  // A move hands the mapping over and leaves the source with a null pointer, so two objects never
  // hold the same mapping.
  SharedRingFile moved = std::move(*writer);
  EXPECT_NE(moved.data(), nullptr);
  EXPECT_EQ(writer->data(), nullptr);
}

// Each path is refused with a specific error. The link points at a valid file of full size, so its
// refusal is due to the link itself, and it is reported as Missing. The short file lacks a single
// byte.
TEST_F(SharedRingFileTest, RefusesLinksShortFilesDirectoriesAndFifos) {
  const auto real = file("real.shm", ring::kFileSize);
  fs::create_symlink(real, dir / "link.shm");
  file("short.shm", ring::kFileSize - 1);
  fs::create_directory(dir / "dir.shm");
  // Nobody ever writes to this fifo. A plain blocking open for reading would wait for a writer, so
  // this case also hangs the test if open stops guarding against that.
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

// Program and driver find the one folder of this user's the same way: in
// the session's runtime folder when that is this user's, else a folder
// named after the user id; tests name a folder of their own.
TEST_F(SharedRingFileTest, TheRingFilesLiveInAFolderOfThisUsersOwn) {
  const std::string runtime = (dir / "run").string();
  const std::string missing = (dir / "missing").string();
  const std::string theirs = (dir / "theirs").string();
  fs::create_directories(runtime);
  fs::create_directories(theirs);
  // Only root can give a folder away. For an ordinary user the folder "theirs" stays their own,
  // and the expected result for that row is then theirs + "/pelorin" instead of the fallback.
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
  }
  const std::string fallback = "/tmp/pelorin-" + std::to_string(::geteuid());
  // A runtime folder counts only if it is set, not empty, absolute, existing and owned by this
  // user; otherwise the fallback in /tmp applies. The last row sets both variables:
  // PELORIN_RING_DIR wins and is used as it stands, without "/pelorin" appended.
  const struct {
    const char* runtime;  // XDG_RUNTIME_DIR, null: unset
    const char* given;    // PELORIN_RING_DIR, null: unset
    std::string folder;
  } cases[] = {
      {runtime.c_str(), nullptr, runtime + "/pelorin"},
      {nullptr, nullptr, fallback},
      {"", nullptr, fallback},
      {"relative/run", nullptr, fallback},
      {missing.c_str(), nullptr, fallback},
      // Another user's, as `su` leaves it (given away only when the test may).
      {theirs.c_str(), nullptr, root ? fallback : theirs + "/pelorin"},
      {runtime.c_str(), "/var/tmp/rings", "/var/tmp/rings"},
  };
  // Null removes the variable, while "" sets it to an empty text. The table has a row for each, as
  // getenv tells the two apart.
  const auto put = [](const char* name, const char* value) {
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  };
  // The text is copied because setenv and unsetenv may invalidate the pointer that getenv
  // returned. The pointer itself is used later only to tell whether the variable was set.
  const char* before = std::getenv("XDG_RUNTIME_DIR");
  const std::string saved = before ? before : "";
  for (const auto& c : cases) {
    put("XDG_RUNTIME_DIR", c.runtime);
    put("PELORIN_RING_DIR", c.given);
    EXPECT_EQ(ring::ringFilePath(ring::kOutputRingName), c.folder + "/pelorin_audio.shm") << c.folder;
    EXPECT_EQ(ring::ringFilePath(ring::kMicRingName), c.folder + "/pelorin_mic.shm");
    EXPECT_EQ(ring::ringFilePath(ring::kClientFileName), c.folder + "/pelorin_clients.bin");
    EXPECT_EQ(ring::ringFilePath(ring::kVolumeFileName), c.folder + "/pelorin_volumes.bin");
  }
  put("PELORIN_RING_DIR", nullptr);
  put("XDG_RUNTIME_DIR", before ? saved.c_str() : nullptr);
}

// Another user's ring carries that user's sound: never mapped, for
// reading or for writing.
TEST_F(SharedRingFileTest, RefusesARingOfAnotherUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  const auto path = file("theirs.shm", ring::kFileSize);
  ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
  for (const auto access : {SharedRingFile::Access::ReadWrite, SharedRingFile::Access::ReadOnly}) {
    const auto opened = SharedRingFile::open(path, access);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error(), SharedRingFile::OpenError::NotOwned);
  }
  const auto mine = file("mine.shm", ring::kFileSize);
  auto mapped = SharedRingFile::open(mine, SharedRingFile::Access::ReadWrite);
  ASSERT_TRUE(mapped);
  // The owner is checked again on a remap, so a valid mapping can't be moved onto another user's
  // file.
  EXPECT_EQ(mapped->remapInPlace(path).error(), SharedRingFile::OpenError::NotOwned);
}

// Any local user can shorten a ring file under our mapping. The render path
// keeps running over it: silence while it is short, sound once it is whole
// and mapped again at the same address.
TEST_F(SharedRingFileTest, ATruncatedRingGivesSilenceNotABusErrorAndSoundAgainOnceRestored) {
  const auto path = file("audio.shm", ring::kFileSize);
  auto mapped = SharedRingFile::open(path, SharedRingFile::Access::ReadWrite);
  ASSERT_TRUE(mapped);
  auto* shared = static_cast<ring::PelorinSharedAudio*>(mapped->data());
  // Puts in the header fields the test needs for rendering. It runs again after the file is
  // restored, because the ring then has to be set up anew.
  auto initialise = [&] {
    shared->capacity = ring::kCapacity;
    shared->channelCount = ring::kChannelCount;
    shared->ready = 1;
  };
  // Plays the driver's part: writes frames of interleaved stereo at 0.5 after the write head,
  // wrapping at kCapacity. The head moves only after the samples are in place, so a reader that
  // follows it doesn't reach frames still unwritten.
  auto play = [&](std::uint32_t frames) {
    for (std::uint32_t i = 0; i < frames; ++i) {
      const auto slot = static_cast<std::size_t>((shared->writeHead + i) % ring::kCapacity);
      shared->samples[2 * slot] = shared->samples[2 * slot + 1] = 0.5f;
    }
    ring::atomicField(shared->writeHead).fetch_add(frames);
  };
  initialise();
  RealtimeMirrors mirrors;
  EqualizerFilterBank equalizer(48000.0);
  OutputRenderer renderer(mirrors, equalizer);
  // The renderer keeps this raw pointer through the truncation and is never attached again. That
  // works only because remapInPlace maps the file at the same address.
  renderer.attachRing(shared);
  renderer.allocateProcBuffer();
  std::vector<float> out(1024);
  sim::AudioBufferList list;
  list.numberBuffers = 1;
  // Two channels in 4096 bytes: 512 frames of 2 floats at 4 bytes each, which is the whole of out.
  list.buffers[0] = {2, 4096, out.data()};
  auto renderPeak = [&] {
    renderer.render(nullptr, 512, &list);
    float peak = 0;
    for (float x : out) peak = std::max(peak, std::fabs(x));
    return peak;
  };
  play(2048);
  EXPECT_GT(renderPeak(), 0.4f);
  EXPECT_FALSE(mapped->broken());

  fs::resize_file(path, 4096);  // cut short under the mapping
  EXPECT_EQ(renderPeak(), 0.0f);
  EXPECT_TRUE(mapped->broken());
  // A failed remap leaves the mapping broken but usable, so the caller can try again later.
  EXPECT_EQ(mapped->remapInPlace(path).error(), SharedRingFile::OpenError::TooShort);
  EXPECT_TRUE(mapped->broken());

  fs::resize_file(path, ring::kFileSize);  // the driver creates it anew
  ASSERT_TRUE(mapped->remapInPlace(path));
  EXPECT_FALSE(mapped->broken());
  EXPECT_EQ(static_cast<void*>(shared), mapped->data());
  // Growing the file fills the cut part with zeros, so the header is written again first. The
  // renderer then restarts at the write head before play adds 2048 frames, and those are the
  // frames the next render finds.
  initialise();
  renderer.restartFromWriteHead();
  play(2048);
  EXPECT_GT(renderPeak(), 0.4f);
}

TEST_F(SharedRingFileTest, AReadOnlyMappingOfATruncatedRingReadsZeros) {
  const auto path = file("mic.shm", ring::kFileSize);
  auto writer = SharedRingFile::open(path, SharedRingFile::Access::ReadWrite);
  auto reader = SharedRingFile::open(path, SharedRingFile::Access::ReadOnly);
  ASSERT_TRUE(writer && reader);
  auto* w = static_cast<ring::PelorinSharedMic*>(writer->data());
  const auto* r = static_cast<const ring::PelorinSharedMic*>(reader->data());
  w->readCycles = 7;
  w->samples[100000] = 1.0f;
  // With no bytes left in the file, every page of both mappings lies past its end, the header page
  // included.
  fs::resize_file(path, 0);
  // The cast only satisfies atomicField, which takes a mutable reference. Nothing but a load
  // follows, as a store would fault on a read-only mapping.
  EXPECT_EQ(ring::atomicField(const_cast<ring::PelorinSharedMic*>(r)->readCycles).load(), 0);
  EXPECT_EQ(r->samples[100000], 0.0f);
  EXPECT_TRUE(reader->broken());
  EXPECT_FALSE(writer->broken());  // not touched since: still the file's pages
  w->samples[0] = 1.0f;            // a write faults too, and lands in zero pages
  EXPECT_TRUE(writer->broken());
}

// A bus error outside the watched mappings is not ours: the handler that was
// there before gets it. Run in a child, where the guard is installed afresh
// after this handler.
TEST_F(SharedRingFileTest, ABusErrorOutsideTheRingsGoesToTheHandlerInstalledBefore) {
  // In this style the child runs the test binary again and repeats this test from its start, so
  // the two files above are created anew in a folder named after the child's own process id.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto other = file("other.bin", 8192);
  const auto ringPath = file("ring.shm", ring::kFileSize);
  // The test's handler must be in place before the first open, so that the guard finds it as the
  // previous one. The second mapping is then taken off the watch list and read after the file is
  // emptied. Exit code 42 shows that the handler got the signal; 0 would mean the read went
  // through. The volatile access keeps the compiler from dropping a read whose value is unused.
  EXPECT_EXIT(
      {
        struct sigaction before{};
        before.sa_handler = [](int) { std::_Exit(42); };
        ::sigaction(SIGBUS, &before, nullptr);
        auto ringMapping = SharedRingFile::open(ringPath, SharedRingFile::Access::ReadWrite);
        auto unguarded = SharedRingFile::open(ringPath, SharedRingFile::Access::ReadOnly);
        RingFaultGuard::unwatch(unguarded->data());
        fs::resize_file(ringPath, 0);
        (void)*static_cast<volatile const int*>(unguarded->data());
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(42), "");
}

}  // namespace
}  // namespace pelorin::audio
