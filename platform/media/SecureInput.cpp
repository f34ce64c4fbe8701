/*
 * Turns a path into an opened and probed FFmpeg input, checking for a regular file first and
 * restricting protocols and demuxers through open options. The caller owns the returned context
 * and must close it with avformat_close_input().
 */
#include "SecureInput.h"

#include "MediaError.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace pelorin::media {

AVFormatContext* openSecureInput(const std::filesystem::path& path) {
  std::error_code ec;
  const auto absolute = std::filesystem::absolute(path, ec);
  if (ec || !std::filesystem::is_regular_file(absolute, ec))
    throw MediaError("Cannot open media file '" + path.string() + "': " + ffmpegErrorText(AVERROR(ENOENT)),
                     AVERROR(ENOENT));
  AVDictionary* options = nullptr;
  av_dict_set(&options, "protocol_whitelist", "file", 0);
  av_dict_set(&options, "format_whitelist", kAllowedDemuxers, 0);
  AVFormatContext* ctx = nullptr;
  // "file:" in front keeps a path that looks like "concat:…" or "http:…"
  // from naming a protocol.
  int err = avformat_open_input(&ctx, ("file:" + absolute.string()).c_str(), nullptr, &options);
  // Options the open did not use stay in the dictionary, so it is freed on success and failure
  // alike, before the next line can throw.
  av_dict_free(&options);
  throwIfFFmpegError(err, "Cannot open media file '" + path.string() + "'");
  // A failed open frees the context itself; from here on it has to be closed before throwing.
  err = avformat_find_stream_info(ctx, nullptr);
  if (err < 0) {
    avformat_close_input(&ctx);
    throwIfFFmpegError(err, "Cannot read media file '" + path.string() + "'");
  }
  return ctx;
}

}  // namespace pelorin::media
