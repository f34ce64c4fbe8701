#pragma once
// Cuts a fragmented MPEG-4 file whose writing broke off (a full disk) back
// to its last whole fragment. A fragment cut inside its index makes the
// whole file unreadable to a demuxer, and one cut inside its media makes
// the file claim more than it holds; what comes before either plays as it
// is. The file is read as untrusted input: every box size is checked
// against the file's length.
#include <cstdint>
#include <filesystem>
#include <optional>

namespace pelorin::media {

// The bytes of `file` that hold its header and its whole fragments: the
// header boxes and each movie fragment with the media data that follows it,
// up to the first box that is cut off. None when the file cannot be read or
// its movie header is not whole.
std::optional<std::uint64_t> wholeFragmentsLength(const std::filesystem::path& file);

// Shortens `file` to wholeFragmentsLength(). True when the file now ends on
// a whole fragment (it may have done so already); false, with the file left
// as it was, when it has no whole header or cannot be shortened.
bool trimToWholeFragments(const std::filesystem::path& file);

}  // namespace pelorin::media
