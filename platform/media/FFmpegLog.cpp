#include "FFmpegLog.h"

#include <algorithm>
#include <cstdarg>
#include <mutex>
#include <string>

#include "log/Logger.h"

extern "C" {
#include <libavutil/log.h>
}

namespace pelorin::media {
namespace {

const log::Logger& logger() {
  static const log::Logger instance("FFmpeg");
  return instance;
}

// FFmpeg may hand over a line in pieces (a message without its newline and
// then the rest); each thread gathers its own until the line ends.
thread_local std::string pending;
thread_local int pendingLevel = AV_LOG_INFO;

void onMessage(void* context, int level, const char* format, va_list args) {
  if (level > av_log_get_level()) return;
  char piece[1024];
  int printPrefix = 0;
  va_list copy;
  va_copy(copy, args);
  av_log_format_line2(context, level, format, copy, piece, sizeof piece, &printPrefix);
  va_end(copy);
  if (pending.empty()) {
    pendingLevel = level;
    // Who speaks ("libx264", "mov,mp4,m4a,3gp,3g2,mj2"), without the address
    // FFmpeg's own prefix shows.
    const AVClass* kind = context ? *static_cast<AVClass**>(context) : nullptr;
    if (kind && kind->item_name) pending = std::string(kind->item_name(context)) + ": ";
  }
  pendingLevel = std::min(pendingLevel, level);
  pending += piece;
  if (pending.empty() || pending.back() != '\n') return;
  while (!pending.empty() && (pending.back() == '\n' || pending.back() == '\r')) pending.pop_back();
  if (pendingLevel <= AV_LOG_ERROR)
    logger().error("%s", pending.c_str());
  else
    logger().info("%s", pending.c_str());
  pending.clear();
}

}  // namespace

void sendFFmpegLogToProgramLog() {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_callback(onMessage); });
}

}  // namespace pelorin::media
