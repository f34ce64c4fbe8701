#include "SharedRingFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <utility>

#include "PelorinSharedRing.h"

namespace pelorin::audio {

std::string SharedRingFile::resolvePath(const char* fixedPath) {
  const char* dir = std::getenv("PELORIN_RING_DIR");
  if (!dir || !*dir) return fixedPath;
  const char* name = std::strrchr(fixedPath, '/');
  return std::string(dir) + (name ? name : "/");
}

std::expected<SharedRingFile, SharedRingFile::OpenError> SharedRingFile::open(const std::string& path,
                                                                              Access access) {
  const bool writable = access == Access::ReadWrite;
  // O_NONBLOCK: a FIFO planted at the path must not hang the main thread.
  const int fd = ::open(path.c_str(), (writable ? O_RDWR : O_RDONLY) | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::unexpected(OpenError::Missing);
  struct stat info{};
  OpenError error = OpenError::MapFailed;
  void* data = MAP_FAILED;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    error = OpenError::NotARegularFile;
  } else if (info.st_size < static_cast<off_t>(ring::kFileSize)) {
    error = OpenError::TooShort;
  } else {
    data = ::mmap(nullptr, ring::kFileSize, writable ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED, fd, 0);
  }
  ::close(fd);
  if (data == MAP_FAILED) return std::unexpected(error);
  return SharedRingFile(data, static_cast<std::uint64_t>(info.st_ino), static_cast<std::uint64_t>(info.st_dev));
}

SharedRingFile::SharedRingFile(SharedRingFile&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), inode_(other.inode_), device_(other.device_) {}

SharedRingFile& SharedRingFile::operator=(SharedRingFile&& other) noexcept {
  if (this != &other) {
    if (data_) ::munmap(data_, ring::kFileSize);
    data_ = std::exchange(other.data_, nullptr);
    inode_ = other.inode_;
    device_ = other.device_;
  }
  return *this;
}

SharedRingFile::~SharedRingFile() {
  if (data_) ::munmap(data_, ring::kFileSize);
}

}  // namespace pelorin::audio
