#pragma once
// The program's two mappings of the microphone ring file: read-write for the
// samples and the write head, read-only for watching the driver's read
// counter. The driver may re-create the file at any time, so each check
// looks the path up again and compares the file's inode and device numbers
// with the mapped file's. Each mapping goes through SharedRingFile: no
// symbolic link is followed, and only a regular file of the full ring size
// is mapped. The file is never created or resized here.
#include <cstdint>
#include <optional>
#include <string>

#include "PelorinSharedRing.h"
#include "SharedRingFile.h"

namespace pelorin::audio {

class MicRingMapping {
 public:
  enum class Check {
    Missing,    // nothing at the path: keep what is mapped
    Unchanged,  // both mappings exist and still show the file at the path
    Changed,    // map again
  };

  Check check(const std::string& path) const;
  // Releases both mappings and maps the file at `path` again. Returns
  // whether at least one mapping exists afterwards.
  bool remap(const std::string& path);

  ring::PelorinSharedMic* writable() const;
  bool hasReadOnly() const { return readOnly_.has_value(); }
  // The driver's read counter through the read-only mapping (0 without it).
  std::int64_t readCycles() const;
  std::uint64_t inode() const { return inode_; }
  std::uint64_t device() const { return device_; }

 private:
  std::optional<SharedRingFile> readWrite_;
  std::optional<SharedRingFile> readOnly_;
  std::uint64_t inode_ = 0;
  std::uint64_t device_ = 0;
};

}  // namespace pelorin::audio
