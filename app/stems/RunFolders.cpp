#include "RunFolders.h"

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

#include "core/Uuid.h"

namespace pelorin::stems {

namespace {

// Only files of the studio's own naming in the temporary folder are ever
// removed on a record's word.
bool isRunFile(const std::filesystem::path& file, const std::filesystem::path& temporary) {
  return file.parent_path() == temporary &&
         file.filename().string().starts_with(std::string(kRunFolderPrefix) + "src-");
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
    std::error_code ignored;
    if (!entry.is_directory(ignored) || entry.is_symlink(ignored)) continue;
    std::ifstream record(entry.path() / kOwnerRecordName);
    long pid = 0;
    unsigned long long start = 0;
    if (!(record >> pid >> start) || processRuns(static_cast<pid_t>(pid), start)) continue;
    std::string line;
    std::getline(record, line);  // the rest of the owner line
    while (std::getline(record, line))
      if (isRunFile(line, temporary)) std::filesystem::remove(line, ignored);
    record.close();
    std::filesystem::remove_all(entry.path(), ignored);
    ++removed;
  }
  return removed;
}

}  // namespace pelorin::stems
