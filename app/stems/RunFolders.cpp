#include "RunFolders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

#include "core/OwnFile.h"
#include "core/Uuid.h"

namespace pelorin::stems {

namespace {

// Only files of the studio's own naming in the temporary folder are ever
// removed on a record's word.
bool isRunFile(const std::filesystem::path& file, const std::filesystem::path& temporary) {
  return file.parent_path() == temporary &&
         file.filename().string().starts_with(std::string(kRunFolderPrefix) + "src-");
}

// An owner record holds two numbers and a path a line for each other file of
// its run: far less than this. A larger one is none of ours.
constexpr std::size_t kOwnerRecordLimit = 64 * 1024;

// Whether `path` itself (not what a link there leads to) is of `type`
// (S_IFDIR, S_IFREG) and belongs to this user. Other users' entries in the
// shared temporary folder are theirs to keep.
bool ownEntry(const std::filesystem::path& path, mode_t type) {
  struct stat info{};
  return ::lstat(path.c_str(), &info) == 0 && (info.st_mode & S_IFMT) == type && info.st_uid == ::geteuid();
}

}  // namespace

unsigned long long processStartTime(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), {});
  // The command name in parentheses may hold blanks: count from its end.
  const auto close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(text.substr(close + 1));
  std::string field;
  // Fields 3 to 21, then the start time (field 22).
  for (int i = 3; i <= 21; ++i) fields >> field;
  unsigned long long start = 0;
  fields >> start;
  return fields ? start : 0;
}

bool processRuns(pid_t pid, unsigned long long startTime) {
  return pid > 0 && startTime != 0 && processStartTime(pid) == startTime;
}

std::filesystem::path makeRunFolder(const std::filesystem::path& temporary) {
  const auto folder = temporary / (kRunFolderPrefix + Uuid::generate().toString());
  std::filesystem::create_directory(folder);  // throws
  std::ofstream(folder / kOwnerRecordName) << ::getpid() << ' ' << processStartTime(::getpid()) << '\n';
  return folder;
}

void noteRunFile(const std::filesystem::path& folder, const std::filesystem::path& file) {
  std::ofstream(folder / kOwnerRecordName, std::ios::app) << file.string() << '\n';
}

int removeStaleRunFolders(const std::filesystem::path& temporary) {
  int removed = 0;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(temporary, error)) {
    const auto name = entry.path().filename().string();
    if (!name.starts_with(kRunFolderPrefix) || name.starts_with(std::string(kRunFolderPrefix) + "src-")) continue;
    if (!ownEntry(entry.path(), S_IFDIR)) continue;
    // Any local user may plant a FIFO, a link or a huge file here: the
    // record is read without blocking, without following a link, bounded.
    const auto record = files::readOwnFile(entry.path() / kOwnerRecordName, kOwnerRecordLimit + 1);
    if (!record || record->size() > kOwnerRecordLimit) continue;
    std::istringstream lines(*record);
    long pid = 0;
    unsigned long long start = 0;
    if (!(lines >> pid >> start) || processRuns(static_cast<pid_t>(pid), start)) continue;
    std::string line;
    std::getline(lines, line);  // the rest of the owner line
    std::error_code ignored;
    while (std::getline(lines, line))
      if (isRunFile(line, temporary) && ownEntry(line, S_IFREG)) std::filesystem::remove(line, ignored);
    std::filesystem::remove_all(entry.path(), ignored);
    ++removed;
  }
  return removed;
}

}  // namespace pelorin::stems
