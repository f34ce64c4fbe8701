#pragma once
// Opens media files from outside as untrusted input: only a local path,
// read through the file protocol alone (protocol_whitelist=file) and only by
// the movie and audio demuxers the program reads, so a crafted file cannot
// make the demuxer open other files or the network (playlists, concat lists,
// references) or reach a demuxer nobody needs.
#include <filesystem>

struct AVFormatContext;

namespace pelorin::media {

// The demuxers allowed (FFmpeg demuxer names).
inline constexpr const char* kAllowedDemuxers = "mov,mp4,m4a,3gp,3g2,mj2,wav,aiff,mp3,flac,ogg,caf";

// Opens and probes the file; throws MediaError (the library's text) when it
// is missing, not a regular file, or not in an allowed format.
AVFormatContext* openSecureInput(const std::filesystem::path& path);

}  // namespace pelorin::media
