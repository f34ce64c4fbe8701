/*
 * Keeps the two ring mappings in step with whatever file the path shows. check() only compares a
 * fresh look at the path with the one stored by remap(), and remap() does the replacing. Pointers
 * from writable() belong to the old mapping and must not be used after remap().
 */
#include "MicRingMapping.h"

#include <sys/stat.h>

namespace pelorin::audio {

namespace {

template <typename Seen>
std::optional<Seen> look(const std::string& path) {
  struct stat info{};
  // The path itself, not what a link there points to: a link is never mapped.
  if (::lstat(path.c_str(), &info) != 0 || S_ISLNK(info.st_mode)) return std::nullopt;
  return Seen{static_cast<std::uint64_t>(info.st_ino),  static_cast<std::uint64_t>(info.st_dev),
              static_cast<std::uint64_t>(info.st_size), static_cast<std::uint64_t>(info.st_nlink),
              static_cast<std::uint32_t>(info.st_mode), static_cast<std::uint32_t>(info.st_uid)};
}

}  // namespace

MicRingMapping::Check MicRingMapping::check(const std::string& path) const {
  const auto seen = look<Seen>(path);
  if (!seen) return Check::Missing;
  // A broken mapping forces a remap even when the path looks the same.
  const bool broken = (readWrite_ && readWrite_->broken()) || (readOnly_ && readOnly_->broken());
  if (!broken && lastSeen_ && *seen == *lastSeen_) return Check::Unchanged;
  return Check::Changed;
}

bool MicRingMapping::remap(const std::string& path) {
  readWrite_.reset();
  readOnly_.reset();
  inode_ = device_ = 0;
  // Looked up before opening: if the file is replaced in between, the next check() sees a
  // difference and asks for another remap.
  lastSeen_ = look<Seen>(path);
  if (auto file = SharedRingFile::open(path, SharedRingFile::Access::ReadWrite)) readWrite_ = std::move(*file);
  // Opened independently, so a file that refuses writing can still be watched.
  if (auto file = SharedRingFile::open(path, SharedRingFile::Access::ReadOnly)) readOnly_ = std::move(*file);
  // The read-write mapping supplies the identity when both exist; with neither, inode and device
  // stay 0.
  const SharedRingFile* mapped = readWrite_ ? &*readWrite_ : readOnly_ ? &*readOnly_ : nullptr;
  if (!mapped) return false;
  inode_ = mapped->inode();
  device_ = mapped->device();
  return true;
}

ring::PelorinSharedMic* MicRingMapping::writable() const {
  return readWrite_ ? static_cast<ring::PelorinSharedMic*>(readWrite_->data()) : nullptr;
}

std::int64_t MicRingMapping::readCycles() const {
  if (!readOnly_) return 0;
  // A plain 64-bit load: it never writes, so the read-only page is fine.
  auto* mic = static_cast<ring::PelorinSharedMic*>(readOnly_->data());
  return ring::atomicField(mic->readCycles).load(std::memory_order_relaxed);
}

}  // namespace pelorin::audio
