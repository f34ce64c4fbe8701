#pragma once
// The program's mapping of a ring file the driver created (in the folder
// RingFolder.h names). The file is outside input: it is opened without
// following a symbolic link (a link counts as a missing file), must be a
// regular file of this user's of at least the full ring size, and is mapped
// shared, read-write or read-only.
//
// Anyone may shorten the file under the mapping: the mapping is watched by
// RingFaultGuard, so such a fault turns it into zero pages (a ring that is
// not ready: silence) and broken() tells the owner to map the file again.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>

namespace pelorin::audio {

class SharedRingFile {
 public:
  enum class Access { ReadWrite, ReadOnly };
  enum class OpenError { Missing, NotARegularFile, NotOwned, TooShort, MapFailed };

  static std::expected<SharedRingFile, OpenError> open(const std::string& path, Access access);

  SharedRingFile(SharedRingFile&& other) noexcept;
  SharedRingFile& operator=(SharedRingFile&& other) noexcept;
  SharedRingFile(const SharedRingFile&) = delete;
  SharedRingFile& operator=(const SharedRingFile&) = delete;
  ~SharedRingFile();

  void* data() const { return data_; }
  // Whether the file was cut short under the mapping (see RingFaultGuard).
  bool broken() const;
  // Maps the file now at `path` over the same address, so that pointers
  // into the mapping stay valid (a render thread may hold one). On failure
  // the mapping stays as it is (zero pages when broken).
  std::expected<void, OpenError> remapInPlace(const std::string& path);
  std::uint64_t inode() const { return inode_; }
  std::uint64_t device() const { return device_; }

 private:
  SharedRingFile(void* data, std::uint64_t inode, std::uint64_t device, bool writable);
  void release() noexcept;
  void* data_ = nullptr;
  bool writable_ = false;
  std::uint64_t inode_ = 0;
  std::uint64_t device_ = 0;
};

}  // namespace pelorin::audio
