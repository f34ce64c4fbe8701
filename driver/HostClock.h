#pragma once
// The host time the driver's clock runs on: the host's clock when the host
// interface offers one (the simulated server's, so tests can drive it), else
// the monotonic clock in nanoseconds.
#include <cstdint>

namespace pelorin::driver {

std::uint64_t hostNow();
// Host ticks per frame at `sampleRate`, from the host clock's timebase.
double hostTicksPerFrameAt(double sampleRate);

}  // namespace pelorin::driver
