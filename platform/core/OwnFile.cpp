// Bounded, non-blocking reads of this user's regular files in shared places.
#include "OwnFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace pelorin::files {

std::optional<std::string> readOwnFile(const std::filesystem::path& path, std::size_t limit) {
  // O_NONBLOCK: a FIFO at the path must not hold the open; O_NOFOLLOW: a
  // link there may lead to another user's file or to an endless device.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  struct stat info{};
  std::optional<std::string> bytes;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid()) {
    std::string text(std::min<std::size_t>(static_cast<std::size_t>(info.st_size), limit), '\0');
    std::size_t filled = 0;
    bool failed = false;
    while (filled < text.size()) {
      const ssize_t n = ::read(fd, text.data() + filled, text.size() - filled);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) failed = true;
      if (n <= 0) break;  // n == 0: the file shrank meanwhile
      filled += static_cast<std::size_t>(n);
    }
    text.resize(filled);
    if (!failed) bytes = std::move(text);
  }
  ::close(fd);
  return bytes;
}

}  // namespace pelorin::files
