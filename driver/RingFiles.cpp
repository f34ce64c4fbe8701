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

namespace pelorin::driver {
namespace {

std::string ringPath(const char* fixedPath) {
  const char* dir = std::getenv("PELORIN_RING_DIR");
  if (!dir || !*dir) return fixedPath;
  const char* name = std::strrchr(fixedPath, '/');
  return std::string(dir) + name;
}

// Opens without following a link, refuses anything but a regular file, sets
// mode 0666 (on the real system the program runs as another user than the
// server) and the full length, and maps it shared. Null on any failure.
void* mapRingFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd < 0) return nullptr;
  struct stat info{};
  void* mapping = MAP_FAILED;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    ::fchmod(fd, 0666);  // the creation mask must not narrow it; not checked
    if (::ftruncate(fd, static_cast<off_t>(ring::kFileSize)) == 0 && ::fstat(fd, &info) == 0 &&
        info.st_size == static_cast<off_t>(ring::kFileSize))
      mapping = ::mmap(nullptr, ring::kFileSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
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

// Maps the file (or reuses this load's mapping), initialises it and makes it
// visible to the I/O operations; sampleRate is stored last.
template <typename Ring>
void createRing(std::atomic<Ring*>& slot, const std::string& path, const char* failedFormat,
                const char* createdFormat) {
  Ring* r = slot.load(std::memory_order_acquire);
  if (!r) r = static_cast<Ring*>(mapRingFile(path));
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

void createRingFiles() {
  createRing(gState.outputRing, outputRingPath(), "PelorinDriver: Failed to create shared memory at %s",
             "PelorinDriver: Shared memory created at %s");
  createRing(gState.micRing, micRingPath(), "PelorinDriver: Failed to create mic shared memory at %s",
             "PelorinDriver: Mic shared memory created at %s");
}

void unmapRingFiles() {
  if (auto* out = gState.outputRing.exchange(nullptr)) ::munmap(out, ring::kFileSize);
  if (auto* mic = gState.micRing.exchange(nullptr)) ::munmap(mic, ring::kFileSize);
}

}  // namespace pelorin::driver
