// The one-copy guard's lock: anything at its path that no live process
// holds is stale and replaced at once, whatever it is, without blocking and
// without touching what a link there leads to; a lock a live process holds
// is never taken from it.
#include "SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "support/ScratchFolder.h"

namespace pelorin::shell {
namespace {

namespace fs = std::filesystem;

std::string contentOf(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Whether some open file description holds the kernel lock on `path`.
bool lockedByAnyone(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return locked;
}

class SingleInstanceTest : public ::testing::Test {
 public:
  // The guard's folder, its lock, and a file of someone's outside it.
  fs::path folder() const { return scratch / "run" / "pelorin"; }
  fs::path lock() const { return folder() / "pelorin.lock"; }
  fs::path outside() const { return scratch / "outside"; }

 protected:
  SingleInstanceTest() {
    fs::create_directories(folder());
    fs::permissions(folder(), fs::perms::owner_all);
  }

  pelorin::testing::ScratchFolder scratch;
};

struct StaleEntry {
  const char* name;
  std::function<void(const SingleInstanceTest&)> plant;
};

class StaleLockTest : public SingleInstanceTest, public ::testing::WithParamInterface<StaleEntry> {};

TEST_P(StaleLockTest, IsReplacedAndThisCopyRuns) {
  std::ofstream(outside()) << "someone's file";
  GetParam().plant(*this);
  {
    SingleInstance instance(QString::fromStdString(folder().string()));
    // A stale lock is not waited for: the wait is only for a live copy's answer.
    EXPECT_EQ(instance.claim(/*waitMs=*/5000), SingleInstance::Claim::first);
    struct stat info{};
    ASSERT_EQ(::lstat(lock().c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_TRUE(lockedByAnyone(lock())) << "this copy holds the lock";
  }
  EXPECT_FALSE(lockedByAnyone(lock())) << "and lets it go with the guard";
  EXPECT_EQ(contentOf(outside()), "someone's file");
}

// A socket file with nobody listening on it.
void plantSocket(const fs::path& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << path;
  ::close(fd);
}

INSTANTIATE_TEST_SUITE_P(
    Entries, StaleLockTest,
    ::testing::Values(
        StaleEntry{"EmptyFile", [](const SingleInstanceTest& t) { std::ofstream(t.lock()); }},
        StaleEntry{"Garbage", [](const SingleInstanceTest& t) { std::ofstream(t.lock()) << "\x01\x02garbage\n\n"; }},
        StaleEntry{"Folder",
                   [](const SingleInstanceTest& t) {
                     fs::create_directories(t.lock() / "inner");
                     std::ofstream(t.lock() / "inner" / "file") << "x";
                   }},
        StaleEntry{"Socket", [](const SingleInstanceTest& t) { plantSocket(t.lock()); }},
        StaleEntry{"LoopOfLinks",
                   [](const SingleInstanceTest& t) {
                     fs::create_symlink(t.folder() / "other", t.lock());
                     fs::create_symlink(t.lock(), t.folder() / "other");
                   }},
        StaleEntry{"UnreadableFile",
                   [](const SingleInstanceTest& t) {
                     std::ofstream(t.lock()) << "1\n";
                     fs::permissions(t.lock(), fs::perms::none);
                   }},
        StaleEntry{"LinkToAnotherFile", [](const SingleInstanceTest& t) { fs::create_symlink(t.outside(), t.lock()); }},
        StaleEntry{"HardLinkToAnotherFile",
                   [](const SingleInstanceTest& t) { fs::create_hard_link(t.outside(), t.lock()); }},
        StaleEntry{"Fifo", [](const SingleInstanceTest& t) { ASSERT_EQ(::mkfifo(t.lock().c_str(), 0600), 0); }},
        StaleEntry{"LinkToAnEndlessDevice",
                   [](const SingleInstanceTest& t) { fs::create_symlink("/dev/zero", t.lock()); }}),
    [](const auto& info) { return std::string(info.param.name); });

// A live process holds the lock (here a child that has it locked and waits):
// its file stays, and a later copy does not run beside it.
TEST_F(SingleInstanceTest, ALockThatALiveProcessHoldsIsNeverTaken) {
  int release[2];
  int ready[2];
  ASSERT_EQ(::pipe(release), 0);
  ASSERT_EQ(::pipe(ready), 0);
  const std::string path = lock().string();  // the child may not allocate: other threads may hold malloc's lock
  const pid_t holder = ::fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    ::close(release[1]);
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    const char ok = (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0) ? 1 : 0;
    [[maybe_unused]] const auto said = ::write(ready[1], &ok, 1);
    char byte;
    [[maybe_unused]] const auto heard = ::read(release[0], &byte, 1);  // until the test closes its end
    ::_exit(0);
  }
  ::close(release[0]);
  ::close(ready[1]);
  char ok = 0;
  ASSERT_EQ(::read(ready[0], &ok, 1), 1);
  ASSERT_EQ(ok, 1);
  struct stat before{};
  ASSERT_EQ(::lstat(lock().c_str(), &before), 0);
  {
    SingleInstance instance(QString::fromStdString(folder().string()));
    EXPECT_EQ(instance.claim(/*waitMs=*/300), SingleInstance::Claim::unanswered);
  }
  struct stat after{};
  ASSERT_EQ(::lstat(lock().c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_TRUE(lockedByAnyone(lock()));

  ::close(release[1]);
  ::close(ready[0]);
  ASSERT_EQ(::waitpid(holder, nullptr, 0), holder);
  // Ended, however it ended: the lock went with it.
  SingleInstance instance(QString::fromStdString(folder().string()));
  EXPECT_EQ(instance.claim(/*waitMs=*/5000), SingleInstance::Claim::first);
}

}  // namespace
}  // namespace pelorin::shell
