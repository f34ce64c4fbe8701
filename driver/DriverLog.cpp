/*
 * Formats each message once and passes it to the host or to standard error. Both public functions
 * end in emit and differ only in the level they give it.
 */
#include "DriverLog.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "DriverState.h"

namespace pelorin::driver {
namespace {

void emit(plugin::LogLevel level, const char* format, va_list args) {
  char line[512];
  // Longer text is cut to 511 characters and a terminator.
  std::vsnprintf(line, sizeof line, format, args);
  const plugin::HostRef host = gState.host.load(std::memory_order_acquire);
  if (host && host->WriteLog) {
    host->WriteLog(host, level, line);
    return;
  }
  // Without a host (before Initialize) the line goes to standard error.
  const std::size_t length = std::strlen(line);  // at most sizeof line - 1
  // The newline replaces the terminator, so a 511-character line still fits and the write goes by
  // length.
  line[length] = '\n';
  [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line, length + 1);
}

}  // namespace

void logInfo(const char* format, ...) {
  va_list args;
  va_start(args, format);
  emit(plugin::LogLevel::Info, format, args);
  va_end(args);
}

void logError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  emit(plugin::LogLevel::Error, format, args);
  va_end(args);
}

}  // namespace pelorin::driver
