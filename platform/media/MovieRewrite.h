#pragma once
// Rewrites a finished fragmented MPEG-4 file as one movie with a single
// index (and the edit list that trims an audio encoder's priming samples),
// the form every player reads the same way. The packets are copied, not
// encoded again, into a file beside it that then takes its place. What was
// fragmented to survive a failure while writing need not stay so after.
#include <filesystem>

namespace pelorin::media {

// False, with the file left as it was, when the copy cannot be made (a
// full disk, say): the fragmented file plays as well.
bool rewriteAsOneMovie(const std::filesystem::path& file);

}  // namespace pelorin::media
