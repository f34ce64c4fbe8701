// Bounded, non-blocking reads and link-preserving atomic writes of small stores.
#include "StoreFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <utility>

namespace pelorin::files {

namespace fs = std::filesystem;

namespace {

// Closes its file descriptor on every return path. Copying is deleted because two owners would
// close the same number twice.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  // Gives up ownership so the caller can check the result of close() itself; the destructor then
  // finds -1 and does nothing.
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

std::string errorText(const std::string& what, const fs::path& path, int error) {
  return what + " " + path.string() + ": " + std::strerror(error);
}

// write() may take fewer bytes than offered: if it takes 4 of 10, the next round offers the other
// 6. On false, errno still tells the reason.
bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

const char* describe(ReadFailure failure) {
  switch (failure) {
    case ReadFailure::missing: return "missing";
    case ReadFailure::notRegular: return "not a regular file";
    case ReadFailure::tooLarge: return "too large";
    case ReadFailure::unreadable: return "unreadable";
  }
  return "unreadable";
}

std::expected<std::string, ReadFailure> readStoreFile(const fs::path& path, std::size_t maxBytes) {
  // Look before opening: opening some devices has effects of its own.
  struct stat before {};
  // stat() follows links, so a dangling link counts as missing. A loop of links gives ELOOP and
  // counts as unreadable.
  if (::stat(path.c_str(), &before) != 0) {
    return std::unexpected(errno == ENOENT || errno == ENOTDIR ? ReadFailure::missing : ReadFailure::unreadable);
  }
  if (!S_ISREG(before.st_mode)) return std::unexpected(ReadFailure::notRegular);
  if (static_cast<std::uintmax_t>(before.st_size) > maxBytes) return std::unexpected(ReadFailure::tooLarge);

  // O_NONBLOCK: a FIFO swapped in since the look must not hold the open.
  const Descriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (fd.get() < 0) return std::unexpected(errno == ENOENT ? ReadFailure::missing : ReadFailure::unreadable);
  // The path may name another file by now, so the checks are repeated on the open descriptor,
  // which stays with one file.
  struct stat opened {};
  if (::fstat(fd.get(), &opened) != 0) return std::unexpected(ReadFailure::unreadable);
  if (!S_ISREG(opened.st_mode)) return std::unexpected(ReadFailure::notRegular);
  if (static_cast<std::uintmax_t>(opened.st_size) > maxBytes) return std::unexpected(ReadFailure::tooLarge);

  // One byte past the bound tells a file that grew since the look.
  std::string bytes(static_cast<std::size_t>(opened.st_size) + 1, '\0');
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    const ssize_t n = ::read(fd.get(), bytes.data() + filled, bytes.size() - filled);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(ReadFailure::unreadable);
    }
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
    if (filled > maxBytes) return std::unexpected(ReadFailure::tooLarge);
    // A full buffer means the file grew. With a bound of 100 and a size of 60, the 61-byte buffer
    // grows to 101, not 122; filling byte 101 then proves the file too large.
    if (filled == bytes.size()) bytes.resize(std::min(bytes.size() * 2, maxBytes + 1));
  }
  bytes.resize(filled);
  return bytes;
}

std::expected<fs::path, std::string> writeTarget(const fs::path& path) {
  fs::path current = path;
  // A loop of links never reaches a plain file, so the count ends it.
  for (int hop = 0; hop < 40; ++hop) {
    struct stat info {};
    // A failed lstat() also ends the walk: the name may simply not exist yet, and a write can
    // create it.
    if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return current;
    std::error_code error;
    const fs::path next = fs::read_symlink(current, error);
    if (error) return std::unexpected("cannot read the link " + current.string() + ": " + error.message());
    // A link /a/store that holds "../b/real" leads to /a/../b/real, whatever the working directory
    // is.
    current = next.is_absolute() ? next : current.parent_path() / next;
  }
  return std::unexpected(errorText("cannot follow", path, ELOOP));
}

std::expected<void, std::string> writeStoreFile(const fs::path& path, std::string_view bytes, Access access) {
  // Links are resolved first because rename() would otherwise replace the link itself.
  const auto target = writeTarget(path);
  if (!target) return std::unexpected(target.error());

  mode_t mode = 0644;
  struct stat existing {};
  if (::stat(target->c_str(), &existing) == 0) {
    if (!S_ISREG(existing.st_mode)) return std::unexpected(target->string() + " is not a regular file: left as it is");
    mode = existing.st_mode & 07777;
  } else if (errno != ENOENT) {
    return std::unexpected(errorText("cannot look at", *target, errno));
  }
  // Masks whichever mode was chosen above: 0644 becomes 0600, and the owner's bits stay as they
  // were.
  if (access == Access::ownerOnly) mode &= ~static_cast<mode_t>(S_IRWXG | S_IRWXO);

  static std::atomic<unsigned> counter{0};
  fs::path temporary = *target;
  // The process ID keeps two processes apart, and the counter keeps threads and repeated calls
  // apart. It sits in the target's folder because rename() cannot cross file systems.
  temporary += ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
  // O_EXCL refuses a name that already exists. The file starts as 0600, so nobody else can open it
  // while it is being filled; fchmod() then sets the final mode regardless of the umask.
  Descriptor fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (fd.get() < 0) return std::unexpected(errorText("cannot create", temporary, errno));
  const bool written = writeAll(fd.get(), bytes) && ::fchmod(fd.get(), mode) == 0;
  // Saved at once, because close() and unlink() may overwrite errno.
  const int writeError = errno;
  // close() comes first in the condition so that it also runs after a failed write. It can itself
  // report a write error that was held back, so its result counts.
  if (::close(fd.release()) != 0 || !written) {
    ::unlink(temporary.c_str());
    return std::unexpected(errorText("cannot write", temporary, written ? errno : writeError));
  }
  // Readers see either the whole old file or the whole new one.
  if (::rename(temporary.c_str(), target->c_str()) != 0) {
    const int renameError = errno;
    ::unlink(temporary.c_str());
    return std::unexpected(errorText("cannot replace", *target, renameError));
  }
  return {};
}

}  // namespace pelorin::files
