#pragma once
// Reading a small file from a place that others can fill: the shared
// temporary folder, where any local user may plant a FIFO, a link or a
// huge file under a name the program uses, or the folder of the ring and
// client files. Only a regular file of this user's is read, never through
// a symbolic link at the path and never blocking in open or read, and only
// up to a bound. Does not throw.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace pelorin::files {

// The first `limit` bytes (at most) of the file at `path`; none when
// nothing is there, the path is a symbolic link or no regular file, the
// file belongs to another user, or it cannot be read.
std::optional<std::string> readOwnFile(const std::filesystem::path& path, std::size_t limit);

}  // namespace pelorin::files
