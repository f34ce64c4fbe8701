#pragma once
// How far a written media file plays: what decides whether a recording whose
// writing ended in an error (a full disk, say) is still worth keeping, and
// how long it is. The file is read as untrusted input (SecureInput.h).
#include <filesystem>
#include <optional>

#include "MediaTime.h"

namespace pelorin::media {

// The time from the file's start (its time zero, or an earlier first packet)
// to the end of the last whole packet of its first video track (its first
// audio track when it has no video), when the track's first frame decodes;
// none when the file cannot be played. Only
// the packets are read, not decoded, so a long file costs one read of it.
std::optional<MediaTime> playableLength(const std::filesystem::path& file);

}  // namespace pelorin::media
