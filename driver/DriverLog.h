#pragma once
// The driver's log lines, every one beginning "PelorinDriver: ". They go to
// the host's log call when the host has one, else to standard error. Safe on
// the I/O thread: formatted into a stack buffer, nothing allocated.
#include "PluginInterface.h"

namespace pelorin::driver {

void logInfo(const char* format, ...) __attribute__((format(printf, 1, 2)));
void logError(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace pelorin::driver
