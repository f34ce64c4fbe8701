// Creation of the two ring files by Initialize: layout, mode, reuse, and the
// paths the driver refuses.
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <fstream>
#include <iterator>

#include "DriverHarness.h"

namespace pelorin::driver::testing {
namespace {

template <typename T>
T readAt(const std::filesystem::path& path, std::size_t offset) {
  std::ifstream in(path, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(offset));
  T value{};
  in.read(reinterpret_cast<char*>(&value), sizeof value);
  EXPECT_TRUE(in.good()) << path << " @" << offset;
  return value;
}

bool allZero(const std::filesystem::path& path, std::size_t from) {
  std::ifstream in(path, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(from));
  char c;
  while (in.get(c))
    if (c != 0) return false;
  return true;
}

struct stat statOf(const std::filesystem::path& path) {
  struct stat info{};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info;
}

// What the driver's ring watcher thread is blocked in: a futex wait (its
// condition variable) without or with a deadline, or anything else (running,
// not found).
enum class WatcherWait { Untimed, Timed, Other };

WatcherWait watcherWait() {
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    if (name != "pelorin-rings") continue;
    // The system call number and its arguments; the futex's fourth is the timeout.
    std::ifstream call(task.path() / "syscall");
    std::string number, word, operation, expected, timeout;
    call >> number >> word >> operation >> expected >> timeout;
    if (number != std::to_string(SYS_futex)) return WatcherWait::Other;
    return timeout == "0x0" ? WatcherWait::Untimed : WatcherWait::Timed;
  }
  return WatcherWait::Other;
}

bool watcherComesTo(WatcherWait wanted) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (watcherWait() != wanted) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

class RingFilesTest : public DriverTest {
 protected:
  void reload() {
    library_.reset();
    library_ = std::make_unique<DriverLibrary>();
    driver_ = library_->driver();
    ASSERT_NE(driver_, nullptr);
    initialize();
  }
};

TEST_F(RingFilesTest, FreshFilesHaveTheFullLayoutAndMode0600WhateverTheUmask) {
  const mode_t old = ::umask(0277);
  initialize();
  ::umask(old);

  for (const auto& path : {outputPath(), micPath()}) {
    const auto info = statOf(path);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_size, 524320);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << path;
    EXPECT_EQ(readAt<std::int64_t>(path, 0), 0);
    EXPECT_EQ(readAt<std::uint32_t>(path, 8), 65536u);
    EXPECT_EQ(readAt<std::uint32_t>(path, 12), 2u);
    EXPECT_EQ(readAt<std::uint32_t>(path, 16), 48000u);
    EXPECT_EQ(readAt<std::uint32_t>(path, 20), 1u);
  }
  EXPECT_EQ(readAt<std::uint32_t>(outputPath(), 24), 0u);  // reportedLatency
  EXPECT_EQ(readAt<std::int64_t>(micPath(), 24), 0);       // readCycles
  EXPECT_TRUE(allZero(outputPath(), 28));
  EXPECT_TRUE(allZero(micPath(), 32));
  EXPECT_TRUE(host_.logged("PelorinDriver: Shared memory created at " + outputPath().string()));
  EXPECT_TRUE(host_.logged("PelorinDriver: Mic shared memory created at " + micPath().string()));
}

TEST_F(RingFilesTest, SamplesStartAtByte28InTheOutputRingAndAt32InTheMicrophoneRing) {
  initialize();
  ASSERT_EQ(ops().StartIO(driver_, 2, 1), status::kNoError);
  float frame[2] = {1.5f, -2.5f};
  ops().DoIOOperation(driver_, 2, 4, 1, io::kWriteMix, 1, nullptr, frame, nullptr);
  EXPECT_EQ(readAt<float>(outputPath(), 28), 1.5f);
  EXPECT_EQ(readAt<float>(outputPath(), 32), -2.5f);
  EXPECT_EQ(readAt<std::int64_t>(outputPath(), 0), 1);

  // The program's side: 600 frames of a ramp from byte 32 on, then the head.
  auto& mic = micRing();
  for (int i = 0; i < 600; ++i) mic.samples[i * 2] = mic.samples[i * 2 + 1] = static_cast<float>(i + 1);
  ring::atomicField(mic.writeHead).store(600, std::memory_order_release);
  EXPECT_EQ(readAt<float>(micPath(), 32), 1.0f);
  std::vector<float> input(2 * 512);
  ops().DoIOOperation(driver_, 2, 3, 1, io::kReadInput, 512, nullptr, input.data(), nullptr);
  EXPECT_EQ(input[0], 1.0f);
  EXPECT_EQ(input[1], 1.0f);
  EXPECT_EQ(input[2 * 511], 512.0f);
}

TEST_F(RingFilesTest, LoadingAgainKeepsTheFilesAndRestartsTheCounters) {
  initialize();
  const auto outputInode = statOf(outputPath()).st_ino;
  const auto micInode = statOf(micPath()).st_ino;
  ring::atomicField(outputRing().writeHead).store(123456);
  outputRing().samples[10] = 0.25f;
  ring::atomicField(micRing().readCycles).store(77);
  ring::atomicField(micRing().writeHead).store(999);
  ASSERT_EQ(::chmod(outputPath().c_str(), 0666), 0);  // as older drivers left them

  reload();
  EXPECT_EQ(statOf(outputPath()).st_ino, outputInode);
  EXPECT_EQ(statOf(micPath()).st_ino, micInode);
  EXPECT_EQ(statOf(outputPath()).st_mode & 0777, 0600u);
  // Seen through the mapping the program already holds.
  EXPECT_EQ(ring::atomicField(outputRing().writeHead).load(), 0);
  EXPECT_EQ(outputRing().samples[10], 0.0f);
  EXPECT_EQ(ring::atomicField(micRing().readCycles).load(), 0);
  EXPECT_EQ(ring::atomicField(micRing().writeHead).load(), 0);
  EXPECT_EQ(ring::atomicField(outputRing().ready).load(), 1u);
}

TEST_F(RingFilesTest, AFileOfAnotherSizeIsBroughtToTheFullSize) {
  { std::ofstream(outputPath()) << "short"; }
  { std::ofstream out(micPath(), std::ios::binary); out << std::string(600000, 'x'); }
  initialize();
  EXPECT_EQ(statOf(outputPath()).st_size, 524320);
  EXPECT_EQ(statOf(micPath()).st_size, 524320);
  EXPECT_TRUE(allZero(micPath(), 32));
}

// Whoever can write the files may shorten them: the I/O operations must
// not take the audio server down with a bus error, and the driver's watcher
// creates the files again while I/O runs, without waiting for a client to
// start I/O anew.
TEST_F(RingFilesTest, RingFilesCutShortWhileAudioFlowsAreCreatedAgainWithoutAnotherStartIO) {
  initialize();
  ASSERT_EQ(ops().StartIO(driver_, 2, 1), status::kNoError);
  std::vector<float> mix(1024, 0.5f), input(1024, 9.0f);
  auto cycle = [&] {
    ops().DoIOOperation(driver_, 2, 4, 1, io::kWriteMix, 512, nullptr, mix.data(), nullptr);
    ops().DoIOOperation(driver_, 2, 3, 1, io::kReadInput, 512, nullptr, input.data(), nullptr);
  };
  cycle();
  ASSERT_EQ(readAt<float>(outputPath(), 28), 0.5f);

  std::filesystem::resize_file(outputPath(), 0);
  std::filesystem::resize_file(micPath(), 0);
  cycle();  // whatever the cycle finds, it survives and the microphone is silent
  EXPECT_EQ(std::count(input.begin(), input.end(), 0.0f), 1024);

  // I/O goes on; the watcher checks the rings several times a second.
  mix.assign(1024, 0.25f);
  bool whole = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!whole && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    cycle();
    whole = statOf(outputPath()).st_size == 524320 && statOf(micPath()).st_size == 524320 &&
            readAt<std::uint32_t>(outputPath(), 20) == 1 && readAt<std::uint32_t>(micPath(), 20) == 1 &&
            readAt<std::int64_t>(outputPath(), 0) > 0 && readAt<std::int64_t>(micPath(), 24) > 0;
  }
  // Each ring is mapped again at the first cycle after it is whole: both
  // count again, written and read.
  ASSERT_TRUE(whole);
  // Written from the fresh header on: the new frames start at slot 0.
  EXPECT_EQ(readAt<std::uint32_t>(outputPath(), 8), 65536u);
  EXPECT_EQ(readAt<std::uint32_t>(outputPath(), 12), 2u);
  EXPECT_EQ(readAt<float>(outputPath(), 28), 0.25f);
  const auto lines = host_.logLines();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.find("StartIO called!") != std::string::npos; }),
            1);
  EXPECT_TRUE(host_.logged("PelorinDriver: Shared memory created at " + outputPath().string()));
}

// An idle device costs the audio server no wakes: the watcher waits without
// a deadline until I/O starts, checks on its period while I/O runs, and
// sleeps again once the last client stopped.
TEST_F(RingFilesTest, TheWatcherSleepsWithoutADeadlineWhileNoIORuns) {
  initialize();
  EXPECT_TRUE(watcherComesTo(WatcherWait::Untimed));
  ASSERT_EQ(ops().StartIO(driver_, 2, 1), status::kNoError);
  EXPECT_TRUE(watcherComesTo(WatcherWait::Timed));
  ASSERT_EQ(ops().StopIO(driver_, 2, 1), status::kNoError);
  EXPECT_TRUE(watcherComesTo(WatcherWait::Untimed));
  ASSERT_EQ(ops().StartIO(driver_, 2, 2), status::kNoError);  // and wakes for the next client
  EXPECT_TRUE(watcherComesTo(WatcherWait::Timed));
}

enum class Damage { CutToNothing, CutToHalf, CutAndGrownAgain, NotReady, HostileCapacity, ReplacedByAnotherFile };

struct DamageCase {
  const char* name;
  Damage damage;
  bool createdAgain;
};

class RingDamageTest : public RingFilesTest, public ::testing::WithParamInterface<DamageCase> {};

// What counts as a ring cut short (created again) and what is only a header
// someone wrote (left alone: not ready, or a layout the I/O skips). The
// check runs in StartIO as in the watcher; here I/O is stopped while the
// damage is done, so StartIO is the one that looks.
TEST_P(RingDamageTest, StartIOCreatesAgainOnlyARingCutShort) {
  const DamageCase& c = GetParam();
  initialize();
  ASSERT_EQ(ops().StartIO(driver_, 2, 1), status::kNoError);
  std::vector<float> mix(1024, 0.5f);
  for (int i = 0; i < 4; ++i) ops().DoIOOperation(driver_, 2, 4, 1, io::kWriteMix, 512, nullptr, mix.data(), nullptr);
  ASSERT_EQ(ops().StopIO(driver_, 2, 1), status::kNoError);
  const auto inode = statOf(outputPath()).st_ino;

  auto poke = [&](std::size_t offset, std::uint32_t value) {
    std::fstream f(outputPath(), std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(static_cast<std::streamoff>(offset));
    f.write(reinterpret_cast<const char*>(&value), sizeof value);
  };
  switch (c.damage) {
    case Damage::CutToNothing: std::filesystem::resize_file(outputPath(), 0); break;
    case Damage::CutToHalf: std::filesystem::resize_file(outputPath(), 524320 / 2); break;
    case Damage::CutAndGrownAgain:
      std::filesystem::resize_file(outputPath(), 0);
      std::filesystem::resize_file(outputPath(), 524320);
      break;
    case Damage::NotReady: poke(20, 0); break;
    case Damage::HostileCapacity: poke(8, 0); break;
    case Damage::ReplacedByAnotherFile: {
      const auto other = ringDir_ / "other";
      { std::ofstream(other) << "x"; }
      std::filesystem::rename(other, outputPath());
      break;
    }
  }
  ASSERT_EQ(ops().StartIO(driver_, 2, 1), status::kNoError);
  if (c.damage == Damage::ReplacedByAnotherFile) {
    // Someone else's file at the path is not the ring: it is not taken over.
    EXPECT_NE(statOf(outputPath()).st_ino, inode);
    EXPECT_EQ(statOf(outputPath()).st_size, 1);
    return;
  }
  EXPECT_EQ(statOf(outputPath()).st_ino, inode);
  EXPECT_EQ(statOf(outputPath()).st_size, 524320);
  if (c.createdAgain) {
    EXPECT_EQ(readAt<std::int64_t>(outputPath(), 0), 0);
    EXPECT_EQ(readAt<std::uint32_t>(outputPath(), 8), 65536u);
    EXPECT_EQ(readAt<std::uint32_t>(outputPath(), 20), 1u);
    ops().DoIOOperation(driver_, 2, 4, 1, io::kWriteMix, 512, nullptr, mix.data(), nullptr);
    EXPECT_EQ(readAt<std::int64_t>(outputPath(), 0), 512);
  } else {
    EXPECT_EQ(readAt<std::int64_t>(outputPath(), 0), 2048);
    ops().DoIOOperation(driver_, 2, 4, 1, io::kWriteMix, 512, nullptr, mix.data(), nullptr);
    EXPECT_EQ(readAt<std::int64_t>(outputPath(), 0), 2048) << "skipped as before";
  }
}

INSTANTIATE_TEST_SUITE_P(Damage, RingDamageTest,
                         ::testing::Values(DamageCase{"CutToNothing", Damage::CutToNothing, true},
                                           DamageCase{"CutToHalf", Damage::CutToHalf, true},
                                           DamageCase{"CutAndGrownAgain", Damage::CutAndGrownAgain, true},
                                           DamageCase{"NotReady", Damage::NotReady, false},
                                           DamageCase{"HostileCapacity", Damage::HostileCapacity, false},
                                           DamageCase{"ReplacedByAnotherFile", Damage::ReplacedByAnotherFile, false}),
                         [](const auto& info) { return std::string(info.param.name); });

enum class Obstacle { Symlink, HardLink, Fifo, Directory, AnotherUsersFile };

struct UnusablePath {
  const char* name;
  Obstacle obstacle;
  bool onOutput;  // else on the microphone ring
};

class UnusableRingPathTest : public RingFilesTest, public ::testing::WithParamInterface<UnusablePath> {};

TEST_P(UnusableRingPathTest, GivesNoRingAndTheCreationErrorAndTheOtherRingStillWorks) {
  const UnusablePath& c = GetParam();
  const auto blocked = c.onOutput ? outputPath() : micPath();
  const auto target = ringDir_ / "elsewhere";
  switch (c.obstacle) {
    case Obstacle::Symlink:
      { std::ofstream(target) << ""; }
      std::filesystem::create_symlink(target, blocked);
      break;
    case Obstacle::HardLink:
      // Someone's private file, given a second name at the ring path.
      { std::ofstream(target) << "private"; }
      std::filesystem::permissions(target, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
      std::filesystem::create_hard_link(target, blocked);
      break;
    case Obstacle::Fifo: ASSERT_EQ(::mkfifo(blocked.c_str(), 0600), 0); break;
    case Obstacle::Directory: std::filesystem::create_directory(blocked); break;
    case Obstacle::AnotherUsersFile:
      // A ring of another user's: that user's sound, never ours to write.
      if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
      { std::ofstream(blocked) << std::string(524320, 'y'); }
      ASSERT_EQ(::chown(blocked.c_str(), 65534, 65534), 0);
      ASSERT_EQ(::chmod(blocked.c_str(), 0644), 0);
      break;
  }
  initialize();

  const std::string line = c.onOutput ? "PelorinDriver: Failed to create shared memory at "
                                      : "PelorinDriver: Failed to create mic shared memory at ";
  EXPECT_TRUE(host_.logged(line + blocked.string()));
  if (c.obstacle == Obstacle::Symlink) {
    EXPECT_EQ(std::filesystem::file_size(target), 0u);
  }
  if (c.obstacle == Obstacle::HardLink) {  // untouched: length, contents and mode
    std::ifstream in(target);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "private");
    EXPECT_EQ(statOf(target).st_mode & 0777, 0600u);
  }
  if (c.obstacle == Obstacle::AnotherUsersFile) {  // untouched: contents, owner and mode
    std::ifstream in(blocked);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), std::string(524320, 'y'));
    EXPECT_EQ(statOf(blocked).st_uid, 65534u);
    EXPECT_EQ(statOf(blocked).st_mode & 0777, 0644u);
  }

  ASSERT_EQ(ops().StartIO(driver_, 2, 1), status::kNoError);
  std::vector<float> buffer(1024, 0.5f);
  ops().DoIOOperation(driver_, 2, 4, 1, io::kWriteMix, 512, nullptr, buffer.data(), nullptr);
  ops().DoIOOperation(driver_, 2, 3, 1, io::kReadInput, 512, nullptr, buffer.data(), nullptr);
  EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 0.0f), 1024);  // input served as silence
  if (c.onOutput) {
    EXPECT_EQ(ring::atomicField(micRing().readCycles).load(), 1);  // the working ring counts
  } else {
    EXPECT_EQ(ring::atomicField(outputRing().writeHead).load(), 512);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, UnusableRingPathTest,
    ::testing::Values(UnusablePath{"OutputSymlink", Obstacle::Symlink, true},
                      UnusablePath{"OutputHardLink", Obstacle::HardLink, true},
                      UnusablePath{"OutputFifo", Obstacle::Fifo, true},
                      UnusablePath{"OutputDirectory", Obstacle::Directory, true},
                      UnusablePath{"OutputOfAnotherUser", Obstacle::AnotherUsersFile, true},
                      UnusablePath{"MicSymlink", Obstacle::Symlink, false},
                      UnusablePath{"MicHardLink", Obstacle::HardLink, false},
                      UnusablePath{"MicFifo", Obstacle::Fifo, false},
                      UnusablePath{"MicDirectory", Obstacle::Directory, false},
                      UnusablePath{"MicOfAnotherUser", Obstacle::AnotherUsersFile, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pelorin::driver::testing
