#include "RingFiles.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>

#include "DriverLog.h"
#include "DriverState.h"
#include "RingFaultGuard.h"
#include "RingFolder.h"

namespace pelorin::driver {
namespace {

// Serialises creating and re-creating the rings (Initialize, StartIO and
// the watcher thread); never taken on the I/O thread.
std::mutex gRingLock;

// The file under each mapping, to tell a file cut short from one that
// replaced it at the path; and whether a failure to map it again was said.
struct MappedFile {
  std::atomic<std::uint64_t> inode{0};
  std::atomic<std::uint64_t> device{0};
  bool failureLogged = false;  // under gRingLock
};
MappedFile gOutputFile;
MappedFile gMicFile;
MappedFile& fileOf(ring::PelorinSharedAudio*) { return gOutputFile; }
MappedFile& fileOf(ring::PelorinSharedMic*) { return gMicFile; }

// Opens without following a link, refuses anything but a regular file of
// this user's with a single name (a hard link at the path would be someone
// else's file, which we would truncate and zero; another user's ring is
// never ours to write), sets mode 0600 (the program that reads the rings
// runs as this user too), and the full length, and maps it shared, over
// `at` when given. Null on any failure.
void* mapRingFile(const std::string& path, void* at, MappedFile& mapped) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
  if (fd < 0) return nullptr;
  struct stat info{};
  void* mapping = MAP_FAILED;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink == 1 && info.st_uid == ::geteuid()) {
    ::fchmod(fd, 0600);  // an older file may be open to others; not checked
    if (::ftruncate(fd, static_cast<off_t>(ring::kFileSize)) == 0 && ::fstat(fd, &info) == 0 &&
        info.st_size == static_cast<off_t>(ring::kFileSize))
      mapping = ::mmap(at, ring::kFileSize, PROT_READ | PROT_WRITE, MAP_SHARED | (at ? MAP_FIXED : 0), fd, 0);
  }
  if (mapping != MAP_FAILED) {
    mapped.inode.store(static_cast<std::uint64_t>(info.st_ino), std::memory_order_relaxed);
    mapped.device.store(static_cast<std::uint64_t>(info.st_dev), std::memory_order_relaxed);
  }
  ::close(fd);
  return mapping == MAP_FAILED ? nullptr : mapping;
}

// Zeroes the file and stores the header in the order the program relies on:
// capacity and channelCount, the counter, ready; sampleRate after publishing.
template <typename Ring>
void resetHeader(Ring& r) {
  using ring::atomicField;
  atomicField(r.ready).store(0, std::memory_order_release);
  atomicField(r.writeHead).store(0, std::memory_order_relaxed);
  atomicField(r.sampleRate).store(0, std::memory_order_relaxed);
  // Samples and the unused tail of the file.
  std::memset(reinterpret_cast<char*>(&r) + offsetof(Ring, samples), 0, ring::kFileSize - offsetof(Ring, samples));
  atomicField(r.capacity).store(ring::kCapacity, std::memory_order_relaxed);
  atomicField(r.channelCount).store(ring::kChannelCount, std::memory_order_relaxed);
}

// The counter each ring's other side watches starts again at 0.
void resetCounter(ring::PelorinSharedAudio& r) { ring::atomicField(r.reportedLatency).store(0, std::memory_order_relaxed); }
void resetCounter(ring::PelorinSharedMic& r) { ring::atomicField(r.readCycles).store(0, std::memory_order_relaxed); }

std::atomic<bool>& brokenLogged(ring::PelorinSharedAudio*) { return gState.outputRingBrokenLogged; }
std::atomic<bool>& brokenLogged(ring::PelorinSharedMic*) { return gState.micRingBrokenLogged; }

// Whether the ring under `r` must be created again: a fault found its file
// cut short (zero pages are mapped there now), the file at the path (the
// same one) is shorter than a ring, or the whole header reads zero, which
// is what a file cut short and grown again holds (the driver never leaves
// it so; a header that is merely hostile stays as it is, not ready).
template <typename Ring>
bool cutShort(Ring* r, const std::string& path) {
  if (RingFaultGuard::broken(r)) return true;
  struct stat info{};
  const MappedFile& mapped = fileOf(r);
  if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
      static_cast<std::uint64_t>(info.st_ino) == mapped.inode.load(std::memory_order_relaxed) &&
      static_cast<std::uint64_t>(info.st_dev) == mapped.device.load(std::memory_order_relaxed) &&
      info.st_size < static_cast<off_t>(ring::kFileSize))
    return true;
  using ring::atomicField;
  return atomicField(r->ready).load(std::memory_order_acquire) == 0 &&
         atomicField(r->capacity).load(std::memory_order_relaxed) == 0 &&
         atomicField(r->channelCount).load(std::memory_order_relaxed) == 0 &&
         atomicField(r->sampleRate).load(std::memory_order_relaxed) == 0 &&
         atomicField(r->writeHead).load(std::memory_order_relaxed) == 0;
}

// Under gRingLock. Maps the file (or maps it again over this load's mapping,
// so the I/O thread's pointer stays good), initialises it and makes it
// visible to the I/O operations; sampleRate is stored last.
template <typename Ring>
void createRing(std::atomic<Ring*>& slot, const std::string& path, const char* failedFormat,
                const char* createdFormat) {
  Ring* r = slot.load(std::memory_order_acquire);
  MappedFile& file = fileOf(r);
  // Said once for as long as the path stays unusable: the watcher tries
  // again several times a second.
  const auto failed = [&] {
    if (!std::exchange(file.failureLogged, true)) logError(failedFormat, path.c_str());
  };
  if (r) {
    // Writers skip the ring from here until it is whole again. (Should the
    // store itself fault, the guard maps zero pages and that is all.)
    if (!RingFaultGuard::broken(r)) ring::atomicField(r->ready).store(0, std::memory_order_release);
    if (!mapRingFile(path, r, file)) return failed();
  } else {
    r = static_cast<Ring*>(mapRingFile(path, nullptr, file));
    if (!r) return failed();
    RingFaultGuard::watch(r, ring::kFileSize, PROT_READ | PROT_WRITE);
  }
  file.failureLogged = false;
  resetHeader(*r);
  RingFaultGuard::clearBroken(r);
  brokenLogged(r).store(false, std::memory_order_relaxed);
  resetCounter(*r);
  ring::atomicField(r->ready).store(1, std::memory_order_release);
  slot.store(r, std::memory_order_release);
  ring::atomicField(r->sampleRate).store(ring::kInitialSampleRate, std::memory_order_relaxed);
  logInfo(createdFormat, path.c_str());
}

// Under gRingLock. Whether the folder of the rings can hold them: this
// user's folder is made when absent and must be private to the user; a
// folder named by $PELORIN_RING_DIR is taken as it is. A refusal is said
// once for as long as it lasts.
bool ringFolderUsable() {
  static bool refusalLogged = false;
  const char* given = std::getenv("PELORIN_RING_DIR");
  if (given && *given) return true;
  const std::string folder = ring::userFolder();
  const char* problem = ring::makePrivateFolder(folder);
  if (problem && !std::exchange(refusalLogged, true))
    logError("PelorinDriver: %s cannot hold the rings: %s", folder.c_str(), problem);
  if (!problem) refusalLogged = false;
  return problem == nullptr;
}

}  // namespace

std::string outputRingPath() { return ring::ringFilePath(ring::kOutputRingName); }
std::string micRingPath() { return ring::ringFilePath(ring::kMicRingName); }

constexpr const char* kOutputFailed = "PelorinDriver: Failed to create shared memory at %s";
constexpr const char* kOutputCreated = "PelorinDriver: Shared memory created at %s";
constexpr const char* kMicFailed = "PelorinDriver: Failed to create mic shared memory at %s";
constexpr const char* kMicCreated = "PelorinDriver: Mic shared memory created at %s";

void createRingFiles() {
  std::lock_guard lock(gRingLock);
  if (!ringFolderUsable()) {
    logError(kOutputFailed, outputRingPath().c_str());
    logError(kMicFailed, micRingPath().c_str());
    return;
  }
  createRing(gState.outputRing, outputRingPath(), kOutputFailed, kOutputCreated);
  createRing(gState.micRing, micRingPath(), kMicFailed, kMicCreated);
}

void revalidateRingFiles() {
  std::lock_guard lock(gRingLock);
  if (!ringFolderUsable()) return;
  const std::string outputPath = outputRingPath();
  if (auto* out = gState.outputRing.load(std::memory_order_acquire); out && cutShort(out, outputPath))
    createRing(gState.outputRing, outputPath, kOutputFailed, kOutputCreated);
  const std::string micPath = micRingPath();
  if (auto* mic = gState.micRing.load(std::memory_order_acquire); mic && cutShort(mic, micPath))
    createRing(gState.micRing, micPath, kMicFailed, kMicCreated);
}

bool ringBroken(const void* mapping) { return mapping && RingFaultGuard::broken(mapping); }

void unmapRingFiles() {
  std::lock_guard lock(gRingLock);
  for (void* mapping : {static_cast<void*>(gState.outputRing.exchange(nullptr)),
                        static_cast<void*>(gState.micRing.exchange(nullptr))}) {
    if (!mapping) continue;
    RingFaultGuard::unwatch(mapping);
    ::munmap(mapping, ring::kFileSize);
  }
  RingFaultGuard::uninstall();
}

}  // namespace pelorin::driver
