#pragma once
// The program's two mappings of the microphone ring file: read-write for the
// samples and the write head, read-only for watching the driver's read
// counter. The driver may re-create the file at any time, so each check
// looks the path up again and compares the file's inode and device numbers
// with the mapped file's. Each mapping goes through SharedRingFile: no
// symbolic link is followed, and only a regular file of the full ring size
// is mapped. The file is never created or resized here.
//
// A symbolic link at the path counts as a missing file. A file that could
// not be mapped (too short, not writable, not a regular file) is tried again
// only once it changes, so the caller logs a failure once per change, not on
// every check. A mapping whose file was cut short under it (see
// RingFaultGuard) counts as changed.
#include <cstdint>
#include <optional>
#include <string>

#include "PelorinSharedRing.h"
#include "SharedRingFile.h"

namespace pelorin::audio {

class MicRingMapping {
 public:
  enum class Check {
    Missing,    // nothing (or a symbolic link) at the path: keep what is mapped
    Unchanged,  // the path still shows the file of the last remap, mapped or not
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
  // What the path showed at the last remap, mapped or refused.
  struct Seen {
    std::uint64_t inode = 0, device = 0, size = 0, links = 0;
    std::uint32_t mode = 0, owner = 0;
    bool operator==(const Seen&) const = default;
  };
  std::optional<Seen> lastSeen_;
  std::uint64_t inode_ = 0;
  std::uint64_t device_ = 0;
};

}  // namespace pelorin::audio
