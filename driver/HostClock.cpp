/*
 * Supplies the current host time and the ticks per audio frame, each asking the host held in
 * gState first and falling back to nanoseconds.
 */
#include "HostClock.h"

#include <time.h>

#include "DriverState.h"

namespace pelorin::driver {

std::uint64_t hostNow() {
  const plugin::HostRef host = gState.host.load(std::memory_order_acquire);
  if (host && host->GetHostTime) return host->GetHostTime(host);
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1'000'000'000ull + static_cast<std::uint64_t>(ts.tv_nsec);
}

double hostTicksPerFrameAt(double sampleRate) {
  std::uint32_t numerator = 1;
  std::uint32_t denominator = 1;
  const plugin::HostRef host = gState.host.load(std::memory_order_acquire);
  if (host && host->GetHostTimebase) host->GetHostTimebase(host, &numerator, &denominator);
  if (numerator == 0 || denominator == 0 || !(sampleRate > 0)) return 0.0;
  // denominator * 1e9 / numerator is ticks per second: a timebase of 125/3 gives 24,000,000, or
  // 500 ticks per frame at 48000 Hz.
  return static_cast<double>(denominator) * 1e9 / static_cast<double>(numerator) / sampleRate;
}

}  // namespace pelorin::driver
