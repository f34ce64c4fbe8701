#pragma once
// The Stem Studio's temporary files of one run: the engine's output folder
// "stemstudio-<UUID>" in the temporary folder, made by the program with an
// owner record inside (this process's id and start time, then the run's
// other temporary files, one path a line), so that the folders of a program
// that was killed can be told from those of a running one and removed at
// the next start.
#include <sys/types.h>

#include <filesystem>

namespace pelorin::stems {

inline constexpr const char* kRunFolderPrefix = "stemstudio-";
inline constexpr const char* kOwnerRecordName = ".owner";

// A new, empty run folder owned by this process. Throws
// std::filesystem::filesystem_error when it cannot be made.
std::filesystem::path makeRunFolder(const std::filesystem::path& temporary = std::filesystem::temp_directory_path());
// Adds a temporary file of the run to its owner record.
void noteRunFile(const std::filesystem::path& folder, const std::filesystem::path& file);
// Removes every run folder of this user's in `temporary` whose owner is no
// longer running, with the files of this user's its record lists; folders
// without a readable record (a regular file of this user's, of a bounded
// size), of a running owner or of another user stay. Returns how many
// folders went.
int removeStaleRunFolders(const std::filesystem::path& temporary = std::filesystem::temp_directory_path());

// Whether the process `pid` runs and started at `startTime` (clock ticks
// after boot, as /proc gives it).
bool processRuns(pid_t pid, unsigned long long startTime);
// This process's start time in that unit (0 when unknown).
unsigned long long processStartTime(pid_t pid);

}  // namespace pelorin::stems
