/*
 * Reads the client records and rewrites the volume records that are exchanged through flat binary
 * files. Reading goes from readClientFile() through parseClientRecords(), which cuts the bytes
 * into fixed-size records and keeps those that pass isPlausibleClientRecord(). Writing builds the
 * whole new content in memory and swaps it in by renaming a temporary file, so a reader finds
 * either the old file or the new one.
 */
#include "DriverClientFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/OwnFile.h"
#include "core/Utf8.h"

namespace pelorin::audio {
namespace {

// Copies the bytes because a field may be unaligned for T. Nothing is checked here: offset +
// sizeof(T) must lie within `bytes`.
template <typename T>
T readAt(std::span<const std::byte> bytes, std::size_t offset) {
  T value;
  std::memcpy(&value, bytes.data() + offset, sizeof(T));
  return value;
}

// write() may take only part of the data, so the loop continues from where it stopped. A return of
// zero counts as failure, which keeps the loop from spinning.
bool writeAll(int fd, const std::byte* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

bool isPlausibleClientRecord(const DriverClientRecord& r) {
  const bool controlFree = std::none_of(r.name.begin(), r.name.end(), [](char c) {
    // Where char is signed, bytes from 0x80 up would be negative and look like control characters,
    // rejecting names with non-ASCII letters.
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7F;
  });
  return controlFree && isValidUtf8(r.name) && r.processID >= 0 && std::isfinite(r.volume) && r.volume >= 0.0f &&
         r.volume <= kMaxClientVolume && std::isfinite(r.peak) && r.peak >= 0.0f && r.peak <= kMaxClientPeak;
}

std::vector<DriverClientRecord> parseClientRecords(std::span<const std::byte> bytes) {
  std::vector<DriverClientRecord> records;
  // With 276-byte records, 600 bytes give records at 0 and 276; the last 48 bytes are left out.
  for (std::size_t at = 0; at + kClientRecordSize <= bytes.size(); at += kClientRecordSize) {
    const auto record = bytes.subspan(at, kClientRecordSize);
    DriverClientRecord r;
    r.clientID = readAt<std::uint32_t>(record, ring::kClientIdOffset);
    r.processID = readAt<std::int32_t>(record, ring::kClientProcessOffset);
    const char* name = reinterpret_cast<const char*>(record.data() + ring::kClientNameOffset);
    // The bound matters for a name that fills its field and has no NUL.
    r.name.assign(name, ::strnlen(name, ring::kClientNameSize));
    r.volume = readAt<float>(record, ring::kClientVolumeOffset);
    r.peak = readAt<float>(record, ring::kClientPeakOffset);
    r.muted = readAt<std::int32_t>(record, ring::kClientMutedOffset);
    if (isPlausibleClientRecord(r)) records.push_back(std::move(r));
  }
  return records;
}

std::vector<DriverClientRecord> readClientFile(const std::string& path) {
  const auto bytes = files::readOwnFile(path, kClientFileLimit);
  if (!bytes || bytes->size() < kClientRecordSize) return {};
  return parseClientRecords(std::as_bytes(std::span(*bytes)));
}

bool writeClientVolume(std::uint32_t clientID, float volume, const std::string& path) {
  std::byte record[kVolumeRecordSize];
  std::memcpy(record, &clientID, 4);
  std::memcpy(record + 4, &volume, 4);

  std::vector<std::byte> content;
  const auto old = files::readOwnFile(path, kVolumeFileLimit);
  bool matched = false;
  if (old && old->size() >= kVolumeRecordSize) {
    const auto oldBytes = std::as_bytes(std::span(*old));
    for (std::size_t at = 0; at + kVolumeRecordSize <= oldBytes.size(); at += kVolumeRecordSize) {
      // Compares the id as raw bytes, which works because both sides are in host order.
      const bool same = std::memcmp(oldBytes.data() + at, &clientID, 4) == 0;
      matched |= same;
      const std::byte* from = same ? record : oldBytes.data() + at;
      content.insert(content.end(), from, from + kVolumeRecordSize);
    }
  }
  if (!matched) content.insert(content.end(), record, record + kVolumeRecordSize);

  // Placed beside the target so that the rename stays within one file system.
  std::string temp = path + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return false;
  const bool ok = writeAll(fd, content.data(), content.size()) && ::fchmod(fd, 0600) == 0;
  // Closed even after a failed write, and checked because close() can report a late write error.
  const bool closed = ::close(fd) == 0;
  if (!ok || !closed || ::rename(temp.c_str(), path.c_str()) != 0) {
    ::unlink(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace pelorin::audio
