#pragma once
// A thread of the driver's own that keeps the two ring files whole while I/O
// runs. Any local user may cut a ring file short; the I/O operations then
// serve silence (they may not make system calls to mend it), so several
// times a second this thread checks both rings and creates again one whose
// file was cut short. Sound comes back well within a second of the cut,
// without waiting for a client to start I/O again. While no I/O runs it
// sleeps until StartIO wakes it.
#include <chrono>

namespace pelorin::driver {

inline constexpr std::chrono::milliseconds kRingWatchPeriod{100};

// Starts the thread once the rings exist (Initialize); a second call does nothing.
void startRingWatcher();
// After I/O started (ioRunning set): the watcher resumes its checks.
void wakeRingWatcher();
// Stops it and waits for it to end (before the library unloads).
void stopRingWatcher();

}  // namespace pelorin::driver
