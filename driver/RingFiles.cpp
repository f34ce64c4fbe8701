#include "RingFiles.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "DriverLog.h"
#include "DriverState.h"
#include "RingFaultGuard.h"

namespace pelorin::driver {
namespace {

std::string ringPath(const char* fixedPath) {
  const char* dir = std::getenv("PELORIN_RING_DIR");
  if (!dir || !*dir) return fixedPath;
  const char* name = std::strrchr(fixedPath, '/');
  return std::string(dir) + name;
}

// Opens without following a link, refuses anything but a regular file with
// a single name (a hard link at the path would be someone else's file, which
// we would truncate and zero), sets mode 0666 (on the real system the
// program runs as another user than the server) and the full length, and
// maps it shared, over `at` when given. Null on any failure.
void* mapRingFile(const std::string& path, void* at) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd < 0) return nullptr;
  struct stat info{};
  void* mapping = MAP_FAILED;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink == 1) {
    ::fchmod(fd, 0666);  // the creation mask must not narrow it; not checked
    if (::ftruncate(fd, static_cast<off_t>(ring::kFileSize)) == 0 && ::fstat(fd, &info) == 0 &&
        info.st_size == static_cast<off_t>(ring::kFileSize))
      mapping = ::mmap(at, ring::kFileSize, PROT_READ | PROT_WRITE, MAP_SHARED | (at ? MAP_FIXED : 0), fd, 0);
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

// Maps the file (or reuses this load's mapping; a mapping whose file was cut
// short is mapped again in place, so the I/O thread's pointer stays good),
// initialises it and makes it visible to the I/O operations; sampleRate is
// stored last.
template <typename Ring>
void createRing(std::atomic<Ring*>& slot, const std::string& path, const char* failedFormat,
                const char* createdFormat) {
  Ring* r = slot.load(std::memory_order_acquire);
  if (r && RingFaultGuard::broken(r)) {
    if (!mapRingFile(path, r)) {
      logError(failedFormat, path.c_str());
      return;
    }
    RingFaultGuard::clearBroken(r);
    brokenLogged(r).store(false, std::memory_order_relaxed);
  }
  if (!r) {
    r = static_cast<Ring*>(mapRingFile(path, nullptr));
    if (r) RingFaultGuard::watch(r, ring::kFileSize, PROT_READ | PROT_WRITE);
  }
  if (!r) {
    logError(failedFormat, path.c_str());
    return;
  }
  resetHeader(*r);
  resetCounter(*r);
  ring::atomicField(r->ready).store(1, std::memory_order_release);
  slot.store(r, std::memory_order_release);
  ring::atomicField(r->sampleRate).store(ring::kInitialSampleRate, std::memory_order_relaxed);
  logInfo(createdFormat, path.c_str());
}

}  // namespace

std::string outputRingPath() { return ringPath(ring::kOutputRingPath); }
std::string micRingPath() { return ringPath(ring::kMicRingPath); }

constexpr const char* kOutputFailed = "PelorinDriver: Failed to create shared memory at %s";
constexpr const char* kOutputCreated = "PelorinDriver: Shared memory created at %s";
constexpr const char* kMicFailed = "PelorinDriver: Failed to create mic shared memory at %s";
constexpr const char* kMicCreated = "PelorinDriver: Mic shared memory created at %s";

void createRingFiles() {
  createRing(gState.outputRing, outputRingPath(), kOutputFailed, kOutputCreated);
  createRing(gState.micRing, micRingPath(), kMicFailed, kMicCreated);
}

void revalidateRingFiles() {
  if (auto* out = gState.outputRing.load(std::memory_order_acquire); out && RingFaultGuard::broken(out))
    createRing(gState.outputRing, outputRingPath(), kOutputFailed, kOutputCreated);
  if (auto* mic = gState.micRing.load(std::memory_order_acquire); mic && RingFaultGuard::broken(mic))
    createRing(gState.micRing, micRingPath(), kMicFailed, kMicCreated);
}

bool ringBroken(const void* mapping) { return mapping && RingFaultGuard::broken(mapping); }

void unmapRingFiles() {
  for (void* mapping : {static_cast<void*>(gState.outputRing.exchange(nullptr)),
                        static_cast<void*>(gState.micRing.exchange(nullptr))}) {
    if (!mapping) continue;
    RingFaultGuard::unwatch(mapping);
    ::munmap(mapping, ring::kFileSize);
  }
  RingFaultGuard::uninstall();
}

}  // namespace pelorin::driver
