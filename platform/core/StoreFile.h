#pragma once
// Reading and writing the program's small stores (settings, the recording
// history, the autostart entry, cursor sidecars). Whatever sits at a store's
// path is outside input: a folder, a FIFO, a device or a huge file there
// must neither hang nor crash the program nor fill its memory.
//
// A read takes only a regular file of at most `maxBytes`, opened without
// blocking; anything else is reported and left untouched.
// A write goes through a symbolic link to the file it names (the link
// stays), replaces that file in one step (temporary file beside it +
// rename, keeping its permission bits, or making them owner-only for a
// store that holds a secret), and never writes over something that is not
// a regular file. Neither function throws.
#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace pelorin::files {

enum class ReadFailure {
  missing,     // nothing at the path (or a dangling link)
  notRegular,  // a folder, FIFO, socket or device
  tooLarge,    // a regular file longer than the bound
  unreadable,  // no permission, I/O error, too many links
};

const char* describe(ReadFailure failure);

std::expected<std::string, ReadFailure> readStoreFile(const std::filesystem::path& path, std::size_t maxBytes);

// The file a write of `path` lands in: `path` with every symbolic link
// followed (relative links against their own folder); a dangling link gives
// the path it names. Error text for a loop of links.
std::expected<std::filesystem::path, std::string> writeTarget(const std::filesystem::path& path);

// Who may read a written store: `keep` leaves the bits of the file it
// replaces (a new file gets 0644); `ownerOnly` takes every bit from group
// and others (a new file gets 0600).
enum class Access { keep, ownerOnly };

// Writes `bytes` as the whole new content of the store at `path` (its
// folder must exist). Error text on failure; the old content is then intact.
std::expected<void, std::string> writeStoreFile(const std::filesystem::path& path, std::string_view bytes,
                                                Access access = Access::keep);

}  // namespace pelorin::files
