// Taking the one-copy lock, replacing whatever stale entry holds its place.
#include "SingleInstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace pelorin::shell {

namespace {

// A lock file this process may hold: a regular file of this user's with no
// other name (a hard link to someone's file is not ours to lock or change).
bool isLockFile(const struct stat& info) {
  return S_ISREG(info.st_mode) && info.st_uid == ::geteuid() && info.st_nlink == 1;
}

// Removes the entry at `path` without following it (a folder with what it
// holds). The folder is the user's own; nothing there is anyone else's.
bool removeEntry(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::remove_all(path, error) > 0 && !error;
}

}  // namespace

SingleInstanceLock::SingleInstanceLock(std::filesystem::path path) : path_(std::move(path)) {}

SingleInstanceLock::~SingleInstanceLock() {
  if (fd_ >= 0) ::close(fd_);
}

SingleInstanceLock::Take SingleInstanceLock::take() {
  if (fd_ >= 0) return Take::taken;
  // Each round replaces one stale entry; another copy starting at the same
  // moment may replace ours in between, so a few rounds are allowed.
  for (int round = 0; round < 8; ++round) {
    // Looked at before opening: opening a device or a FIFO has effects of its own.
    struct stat seen{};
    if (::lstat(path_.c_str(), &seen) == 0 && !isLockFile(seen)) {
      if (!removeEntry(path_)) return Take::unusable;
      continue;
    }
    const int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0) {
      const int error = errno;
      // A file of ours that we may not open (mode 000) is replaced; no
      // right to create one at all means no lock here.
      if (error == EACCES && ::lstat(path_.c_str(), &seen) == 0 && removeEntry(path_)) continue;
      if (error == ELOOP || error == ENXIO || error == EISDIR) continue;  // swapped since the look
      return Take::unusable;
    }
    struct stat opened{};
    if (::fstat(fd, &opened) != 0 || !isLockFile(opened)) {
      ::close(fd);
      continue;  // swapped since the look: looked at again
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int error = errno;
      ::close(fd);
      return error == EWOULDBLOCK ? Take::held : Take::unusable;
    }
    // Another copy may have replaced the entry between our open and our
    // lock: only a lock on the file still at the path counts.
    struct stat now{};
    if (::lstat(path_.c_str(), &now) != 0 || now.st_ino != opened.st_ino || now.st_dev != opened.st_dev) {
      ::close(fd);
      continue;
    }
    // Whatever an earlier holder wrote there says nothing now.
    ::fchmod(fd, 0600);
    [[maybe_unused]] const int cut = ::ftruncate(fd, 0);
    fd_ = fd;
    return Take::taken;
  }
  return Take::unusable;
}

}  // namespace pelorin::shell
