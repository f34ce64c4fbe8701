#include "SharedRingFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include "PelorinSharedRing.h"
#include "RingFaultGuard.h"

namespace pelorin::audio {

namespace {

struct Mapped {
  void* data = MAP_FAILED;
  struct stat info{};
};

// Opens and checks the file at `path` and maps it, at `at` (replacing what
// is there) when given.
std::expected<Mapped, SharedRingFile::OpenError> mapFile(const std::string& path, bool writable, void* at) {
  using OpenError = SharedRingFile::OpenError;
  // O_NONBLOCK: a FIFO planted at the path must not hang the main thread.
  const int fd = ::open(path.c_str(), (writable ? O_RDWR : O_RDONLY) | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::unexpected(OpenError::Missing);
  Mapped mapped;
  OpenError error = OpenError::MapFailed;
  // A second name for the file (a hard link) may be someone's private file
  // planted at the ring path: writing samples into it would damage it.
  if (::fstat(fd, &mapped.info) != 0 || !S_ISREG(mapped.info.st_mode) || mapped.info.st_nlink != 1) {
    error = OpenError::NotARegularFile;
  } else if (mapped.info.st_uid != ::geteuid()) {
    // Another user's ring carries that user's sound, not ours.
    error = OpenError::NotOwned;
  } else if (mapped.info.st_size < static_cast<off_t>(ring::kFileSize)) {
    error = OpenError::TooShort;
  } else {
    mapped.data = ::mmap(at, ring::kFileSize, writable ? PROT_READ | PROT_WRITE : PROT_READ,
                         MAP_SHARED | (at ? MAP_FIXED : 0), fd, 0);
  }
  ::close(fd);
  if (mapped.data == MAP_FAILED) return std::unexpected(error);
  return mapped;
}

int protectionOf(bool writable) { return writable ? PROT_READ | PROT_WRITE : PROT_READ; }

}  // namespace

std::expected<SharedRingFile, SharedRingFile::OpenError> SharedRingFile::open(const std::string& path,
                                                                              Access access) {
  const bool writable = access == Access::ReadWrite;
  auto mapped = mapFile(path, writable, nullptr);
  if (!mapped) return std::unexpected(mapped.error());
  return SharedRingFile(mapped->data, static_cast<std::uint64_t>(mapped->info.st_ino),
                        static_cast<std::uint64_t>(mapped->info.st_dev), writable);
}

SharedRingFile::SharedRingFile(void* data, std::uint64_t inode, std::uint64_t device, bool writable)
    : data_(data), writable_(writable), inode_(inode), device_(device) {
  RingFaultGuard::watch(data_, ring::kFileSize, protectionOf(writable_));
}

bool SharedRingFile::broken() const { return data_ && RingFaultGuard::broken(data_); }

std::expected<void, SharedRingFile::OpenError> SharedRingFile::remapInPlace(const std::string& path) {
  if (!data_) return std::unexpected(OpenError::MapFailed);
  auto mapped = mapFile(path, writable_, data_);
  if (!mapped) return std::unexpected(mapped.error());
  RingFaultGuard::clearBroken(data_);
  inode_ = static_cast<std::uint64_t>(mapped->info.st_ino);
  device_ = static_cast<std::uint64_t>(mapped->info.st_dev);
  return {};
}

void SharedRingFile::release() noexcept {
  if (!data_) return;
  RingFaultGuard::unwatch(data_);
  ::munmap(data_, ring::kFileSize);
  data_ = nullptr;
}

SharedRingFile::SharedRingFile(SharedRingFile&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), writable_(other.writable_), inode_(other.inode_),
      device_(other.device_) {}

SharedRingFile& SharedRingFile::operator=(SharedRingFile&& other) noexcept {
  if (this != &other) {
    release();
    data_ = std::exchange(other.data_, nullptr);
    writable_ = other.writable_;
    inode_ = other.inode_;
    device_ = other.device_;
  }
  return *this;
}

SharedRingFile::~SharedRingFile() { release(); }

}  // namespace pelorin::audio
