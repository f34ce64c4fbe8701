/*
 * Turns FFmpeg's negative return codes into thrown MediaErrors with its own text; zero and
 * positive results, often counts, pass through.
 */
#include "MediaError.h"

extern "C" {
#include <libavutil/error.h>
}

namespace pelorin::media {

std::string ffmpegErrorText(int averror) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(averror, text, sizeof text);
  return text;
}

void throwIfFFmpegError(int averror, const std::string& what) {
  if (averror < 0) throw MediaError(what + ": " + ffmpegErrorText(averror), averror);
}

}  // namespace pelorin::media
