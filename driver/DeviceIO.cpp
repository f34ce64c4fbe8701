// Starting and stopping I/O, the zero time stamps, and the two I/O
// operations: write-mix appends the server's mix to the output ring,
// read-input serves the newest microphone frames. Real-time apart from
// StartIO/StopIO and the rate change: no lock, no allocation, and only the
// rate-limited log lines and the latency notification leave the driver.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "DriverLog.h"
#include "DriverOperations.h"
#include "DriverState.h"
#include "HostClock.h"
#include "RingFiles.h"
#include "RingWatcher.h"

namespace pelorin::driver {
namespace {

using namespace plugin;
using ring::atomicField;

// The driver accepts only the layout it created: anything else in a header
// (a hostile channelCount of 4, a capacity the file cannot hold) would make
// it index past its buffers.
template <typename Ring>
bool headerUsable(Ring& r) {
  // Both must match exactly, because slotOf() and the copy loops work with the compile-time
  // constants, not with the header's values.
  return atomicField(r.capacity).load(std::memory_order_relaxed) == ring::kCapacity &&
         atomicField(r.channelCount).load(std::memory_order_relaxed) == ring::kChannelCount;
}

// Positions keep counting up and wrap only here: frame kCapacity + 3 lies in slot 3.
std::uint64_t slotOf(std::uint64_t frame) { return frame % ring::kCapacity; }

// A ring whose file someone cut short now reads as zero pages (not ready):
// say so once; the ring watcher (or the next StartIO) creates it again.
bool brokenOnce(const void* mapping, std::atomic<bool>& logged, const char* which) {
  if (!ringBroken(mapping)) return false;
  // The exchange lets just one caller see false, so the line is logged once even though the check
  // runs in every cycle.
  if (!logged.exchange(true, std::memory_order_relaxed))
    logError("PelorinDriver: %s ring file was cut short; silence until it is created again", which);
  return true;
}

void writeMix(std::uint32_t frames, const float* mix) {
  // Counted before the ring is checked, so operations whose mix is dropped are included. A dropped
  // mix leaves writeHead where it was.
  gState.writeOperations.fetch_add(1, std::memory_order_relaxed);
  ring::PelorinSharedAudio* out = gState.outputRing.load(std::memory_order_acquire);
  if (!out || brokenOnce(out, gState.outputRingBrokenLogged, "output") ||
      atomicField(out->ready).load(std::memory_order_acquire) == 0 || !headerUsable(*out))
    return;
  // Positions in unsigned arithmetic: a hostile writeHead cannot overflow.
  const auto head = static_cast<std::uint64_t>(atomicField(out->writeHead).load(std::memory_order_relaxed));
  // Each frame finds its own slot, so a block that crosses the end of the ring needs no special
  // case.
  for (std::uint32_t i = 0; i < frames; ++i)
    std::memcpy(&out->samples[slotOf(head + i) * kChannels], &mix[std::size_t{i} * kChannels], kChannels * sizeof(float));
  // Stored after the samples and with release: a reader that acquires the new head also sees the
  // frames below it.
  atomicField(out->writeHead).store(static_cast<std::int64_t>(head + frames), std::memory_order_release);

  const std::uint32_t reported = atomicField(out->reportedLatency).load(std::memory_order_relaxed);
  // The host is told only when the value differs from the last one seen, not in every cycle.
  if (reported != gState.lastLatency.load(std::memory_order_relaxed)) {
    gState.lastLatency.store(reported, std::memory_order_relaxed);
    notifyHost(object::kDevice, {{property::kLatency, scope::kOutput, element::kMain}});
  }
}

// Copies `frames` frames from position `from` of the microphone ring.
void copyMicFrames(ring::PelorinSharedMic& mic, std::uint64_t from, std::uint32_t frames, float* buffer) {
  for (std::uint32_t i = 0; i < frames; ++i) {
    const float* slot = &mic.samples[slotOf(from + i) * kChannels];
    buffer[std::size_t{i} * 2] = slot[0];
    buffer[std::size_t{i} * 2 + 1] = slot[1];
  }
}

// Serves the newest frames: jumps when the backlog grew past max(2048, 4n),
// waits (silence) while fewer than n frames are there, re-synchronises when
// the ring was re-initialised behind the reader.
bool readMic(ring::PelorinSharedMic& mic, std::uint32_t frames, float* buffer) {
  // The acquire makes the frames below the head readable.
  const auto head = static_cast<std::uint64_t>(atomicField(mic.writeHead).load(std::memory_order_acquire));
  auto pos = static_cast<std::uint64_t>(gState.micReadPos.load(std::memory_order_relaxed));
  // A head behind the reader means the ring started over. With the reader at 96000 and the head at
  // 512, the reader moves to 512 and this cycle is silent; the next one counts from there.
  // Compared as signed values, since the unsigned difference would look like a huge backlog.
  if (static_cast<std::int64_t>(head) < static_cast<std::int64_t>(pos)) {
    gState.micReadPos.store(static_cast<std::int64_t>(head), std::memory_order_relaxed);
    return false;
  }
  const std::uint64_t backlog = head - pos;
  // For 512 frames the limit is 2048, for 1024 it is 4096. With 512 frames and a backlog of 5000
  // the reader skips 4488 frames and serves the last 512, which leaves no backlog. A backlog of
  // 300 gives silence but keeps the position, so those frames are served later.
  const std::uint64_t jumpAbove = std::max<std::uint64_t>(2048, std::uint64_t{4} * frames);
  if (backlog > jumpAbove) pos = head - frames;
  else if (backlog < frames) return false;
  copyMicFrames(mic, pos, frames, buffer);
  gState.micReadPos.store(static_cast<std::int64_t>(pos + frames), std::memory_order_relaxed);
  return true;
}

void readInput(std::uint32_t frames, float* buffer, std::uint64_t ioCount) {
  gState.readOperations.fetch_add(1, std::memory_order_relaxed);
  ring::PelorinSharedMic* mic = gState.micRing.load(std::memory_order_acquire);
  bool served = false;
  if (mic && !brokenOnce(mic, gState.micRingBrokenLogged, "microphone")) {
    // Counted before the ready check, so it advances even in cycles that get silence.
    atomicField(mic->readCycles).fetch_add(1, std::memory_order_relaxed);
    if (atomicField(mic->ready).load(std::memory_order_acquire) != 0 && headerUsable(*mic))
      served = readMic(*mic, frames, buffer);
  }
  // Reached for a missing, broken or unready ring and for too few frames alike; readMic() leaves
  // the buffer untouched when it returns false, so old contents must be cleared here.
  if (!served) std::memset(buffer, 0, std::size_t{frames} * kChannels * sizeof(float));

  // ioCount numbers all I/O operations, writes too, starting at 1. A line appears for reads among
  // the first five and for reads that fall on a multiple of 10000.
  if (ioCount < 6 || ioCount % 10000 == 0) {
    float peak = 0.0f;
    for (std::size_t i = 0; i < std::size_t{frames} * kChannels; ++i) peak = std::max(peak, std::fabs(buffer[i]));
    const long long head = mic ? static_cast<long long>(atomicField(mic->writeHead).load(std::memory_order_relaxed)) : 0;
    logInfo("PelorinDriver: READ  #%llu frames=%u peak=%.6f micWH=%lld micRH=%lld",
            static_cast<unsigned long long>(ioCount), frames, static_cast<double>(peak), head,
            static_cast<long long>(gState.micReadPos.load(std::memory_order_relaxed)));
  }
}

}  // namespace

void applyNominalRate(double rate) {
  // The lock orders this against startIO() and stopIO(); the real-time readers take no lock and
  // load the atomics directly.
  std::lock_guard lock(gState.stateLock);
  gState.nominalSampleRate.store(rate, std::memory_order_relaxed);
  gState.hostTicksPerFrame.store(hostTicksPerFrameAt(rate), std::memory_order_relaxed);
  if (ring::PelorinSharedAudio* out = gState.outputRing.load(std::memory_order_acquire))
    atomicField(out->sampleRate).store(static_cast<std::uint32_t>(rate), std::memory_order_relaxed);
}

OSStatus startIO(DriverRef, ObjectID device, std::uint32_t client) {
  const std::uint64_t count = gState.startIOCalls.fetch_add(1, std::memory_order_relaxed) + 1;
  logInfo("PelorinDriver: StartIO called! count=%llu device=%u client=%u", static_cast<unsigned long long>(count),
          device, client);
  // Comes before ioRunning is set, so the ring files are checked before the first client's cycles
  // begin.
  revalidateRingFiles();
  bool started = false;
  {
    std::lock_guard lock(gState.stateLock);
    // Every client is counted, but only the first one starts the clock. A later client joins the
    // running timeline, whose anchor and seed must not change under the others.
    ++gState.ioClientCount;
    if (!gState.ioRunning.load(std::memory_order_relaxed)) {
      gState.anchorHostTime.store(hostNow(), std::memory_order_relaxed);
      gState.ztsSeed.fetch_add(1, std::memory_order_relaxed);
      // Set last and with release, so that getZeroTimeStamp(), on seeing it true, also sees the
      // anchor stored above.
      gState.ioRunning.store(true, std::memory_order_release);
      started = true;
    }
  }
  // Called after the lock is released, and only when I/O went from stopped to running.
  if (started) wakeRingWatcher();
  return status::kNoError;
}

OSStatus stopIO(DriverRef, ObjectID, std::uint32_t) {
  std::lock_guard lock(gState.stateLock);
  // A stop without a matching start must not take the count below zero. The clock runs until the
  // last client has left.
  if (gState.ioClientCount > 0) --gState.ioClientCount;
  if (gState.ioClientCount == 0) gState.ioRunning.store(false, std::memory_order_release);
  return status::kNoError;
}

OSStatus getZeroTimeStamp(DriverRef, ObjectID, std::uint32_t, double* outSampleTime, std::uint64_t* outHostTime,
                          std::uint64_t* outSeed) {
  const std::uint64_t count = gState.timeStampRequests.fetch_add(1, std::memory_order_relaxed) + 1;
  const double ticksPerFrame = gState.hostTicksPerFrame.load(std::memory_order_relaxed);
  const std::uint64_t seed = gState.ztsSeed.load(std::memory_order_relaxed);
  // While I/O is stopped both times stay zero; the seed is reported all the same.
  double sampleTime = 0.0;
  std::uint64_t hostTime = 0;
  if (gState.ioRunning.load(std::memory_order_acquire) && ticksPerFrame > 0) {
    const std::uint64_t anchor = gState.anchorHostTime.load(std::memory_order_relaxed);
    const std::uint64_t now = hostNow();
    // A reading before the anchor counts as no time elapsed; the unsigned difference would wrap to
    // a huge value.
    const double elapsed = now > anchor ? static_cast<double>(now - anchor) : 0.0;
    const double period = gState.bufferFrameSize.load(std::memory_order_relaxed);
    // Rounds down to a whole buffer: with 512-frame buffers and 1300 frames elapsed, 1300 / 512 is
    // 2.54, so the stamp is frame 1024. Calls within the same period return the same pair.
    sampleTime = std::floor(elapsed / ticksPerFrame / period) * period;
    // Worked out from the anchor each time rather than from the last stamp, so rounding errors do
    // not add up.
    hostTime = anchor + static_cast<std::uint64_t>(ticksPerFrame * sampleTime);
    if (count <= 5)
      logInfo("PelorinDriver: GetZTS #%llu sample=%.0f host=%llu seed=%llu tpf=%.2f",
              static_cast<unsigned long long>(count), sampleTime, static_cast<unsigned long long>(hostTime),
              static_cast<unsigned long long>(seed), ticksPerFrame);
  } else if (count <= 2) {
    logInfo("PelorinDriver: GetZTS NOT running, returning zeros (count=%llu)", static_cast<unsigned long long>(count));
  }
  if (outSampleTime) *outSampleTime = sampleTime;
  if (outHostTime) *outHostTime = hostTime;
  if (outSeed) *outSeed = seed;
  return status::kNoError;
}

OSStatus willDoIOOperation(DriverRef, ObjectID, std::uint32_t, std::uint32_t operation, bool* outWillDo,
                           bool* outInPlace) {
  const std::uint64_t count = gState.willDoQueries.fetch_add(1, std::memory_order_relaxed) + 1;
  if (count <= 10)
    logInfo("PelorinDriver: WillDoIO #%llu op=%u", static_cast<unsigned long long>(count), operation);
  // Only these two operations are handled in doIOOperation(). Both work directly in the host's
  // main buffer, hence in place.
  if (outWillDo) *outWillDo = operation == io::kReadInput || operation == io::kWriteMix;
  if (outInPlace) *outInPlace = true;
  return status::kNoError;
}

OSStatus beginIOOperation(DriverRef, ObjectID, std::uint32_t, std::uint32_t, std::uint32_t, const IOCycleInfo*) {
  // Nothing to prepare: each operation is complete within doIOOperation().
  return status::kNoError;
}

OSStatus endIOOperation(DriverRef, ObjectID, std::uint32_t, std::uint32_t, std::uint32_t, const IOCycleInfo*) {
  return status::kNoError;
}

OSStatus doIOOperation(DriverRef, ObjectID, ObjectID stream, std::uint32_t, std::uint32_t operation,
                       std::uint32_t frames, const IOCycleInfo*, void* mainBuffer, void*) {
  // Returns before counting, so a call without a buffer does not show in the operation count.
  if (!mainBuffer) return status::kNoError;
  const std::uint64_t count = gState.ioOperations.fetch_add(1, std::memory_order_relaxed) + 1;
  if (count <= 3 || count % 10000 == 0)
    logInfo("PelorinDriver: DoIO #%llu op=%u stream=%u frames=%u reads=%llu writes=%llu",
            static_cast<unsigned long long>(count), operation, stream, frames,
            static_cast<unsigned long long>(gState.readOperations.load(std::memory_order_relaxed)),
            static_cast<unsigned long long>(gState.writeOperations.load(std::memory_order_relaxed)));
  // Other operations are counted but leave the buffer as it is.
  if (operation == io::kWriteMix) writeMix(frames, static_cast<const float*>(mainBuffer));
  else if (operation == io::kReadInput) readInput(frames, static_cast<float*>(mainBuffer), count);
  return status::kNoError;
}

}  // namespace pelorin::driver
