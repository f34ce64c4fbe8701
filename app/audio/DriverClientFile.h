#pragma once
// The two per-application files shared with whatever keeps the virtual
// device's client list: "pelorin_clients.bin" (276-byte client records) and
// "pelorin_volumes.bin" (8-byte volume records) in the folder of the rings
// (RingFolder.h), host byte order, no header. Both are outside input: they
// are opened without following a symbolic link and without blocking, read
// only when they are regular files of this user's, and read only up to a
// size cap.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "PelorinClientFiles.h"

namespace pelorin::audio {

inline constexpr std::size_t kClientRecordSize = ring::kClientRecordSize;
inline constexpr std::size_t kVolumeRecordSize = ring::kVolumeRecordSize;
// Far more clients than a machine has; a larger file is read up to here.
inline constexpr std::size_t kClientFileLimit = kClientRecordSize * 1024;
// What a record may say: the level of the mix strip's slider at most, and a
// peak no louder than 12 dB above full scale.
inline constexpr float kMaxClientVolume = 1.5f;
inline constexpr float kMaxClientPeak = 4.0f;
inline constexpr std::size_t kVolumeFileLimit = kVolumeRecordSize * 65536;

struct DriverClientRecord {
  std::uint32_t clientID = 0;
  std::int32_t processID = 0;
  std::string name;  // up to the first NUL of the 256-byte field
  float volume = 0;
  float peak = 0;
  std::int32_t muted = 0;
};

// Whether a record is one a writer of the file would make: a name of
// well-formed UTF-8 without control characters, a process id that is not
// negative, a finite volume within 0 … kMaxClientVolume and a finite peak
// within 0 … kMaxClientPeak. The file is writable by any local user, and
// anything else (random names, NaN or 1e30 volumes) is skipped.
bool isPlausibleClientRecord(const DriverClientRecord& record);

// The plausible whole records of `bytes`; trailing bytes are ignored.
std::vector<DriverClientRecord> parseClientRecords(std::span<const std::byte> bytes);

// The records of the client file; empty when it is missing, unreadable, not a
// regular file of this user's or shorter than one record.
std::vector<DriverClientRecord> readClientFile(const std::string& path);

// Stores one client's volume: every record of that client is rewritten, or a
// new record is appended; an unreadable file is replaced by the one record.
// The new content goes to a temporary file renamed over `path`, so a symbolic
// link at the path is replaced rather than followed. False when writing failed.
bool writeClientVolume(std::uint32_t clientID, float volume, const std::string& path);

}  // namespace pelorin::audio
