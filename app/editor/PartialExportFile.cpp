/*
 * Gives an export a locked temporary file that either replaces the target or disappears. The
 * constructor creates and locks it, commit renames it, and the destructor removes it if no commit
 * succeeded. removeStale uses the same lock to tell abandoned files from those still being
 * written.
 */
#include "PartialExportFile.h"

#include <QRegularExpression>
#include <QString>
#include <QUuid>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <system_error>
#include <unistd.h>

namespace pelorin::editor {

namespace fs = std::filesystem;

namespace {
// Within the program, making a partial file and locking it happen as one
// step against a clean-up of the same folder by another export.
std::mutex& folderMutex() {
  static std::mutex instance;
  return instance;
}
}  // namespace

PartialExportFile::PartialExportFile(const fs::path& target) : target_(target) {
  const std::string uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
  path_ = target.parent_path() / ("." + target.stem().string() + "-" + uuid + ".partial.mp4");
  std::lock_guard lock(folderMutex());
  // O_EXCL refuses a file that already exists. O_CLOEXEC keeps a program started meanwhile from
  // inheriting the descriptor, which would hold the lock beyond this object's life.
  fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "cannot create " + path_.string());
  if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    // Saved first, as close and unlink may change errno. The clean-up is done by hand because no
    // destructor runs after a constructor throws.
    const int error = errno;
    ::close(fd_);
    ::unlink(path_.c_str());
    throw std::system_error(error, std::generic_category(), "cannot lock " + path_.string());
  }
}

PartialExportFile::~PartialExportFile() {
  // Removal comes before the close, so the file is never unlocked under its partial name.
  if (!committed_) {
    std::error_code ignored;
    fs::remove(path_, ignored);
  }
  ::close(fd_);
}

void PartialExportFile::commit() {
  // If this throws, committed_ stays false and the destructor removes the partial file.
  fs::rename(path_, target_);
  committed_ = true;
}

bool PartialExportFile::isPartialName(const std::string& name) {
  static const QRegularExpression pattern(QStringLiteral(
      "^\\..*-[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\.partial\\.mp4$"));
  return pattern.match(QString::fromStdString(name)).hasMatch();
}

int PartialExportFile::removeStale(const fs::path& folder) {
  std::lock_guard lock(folderMutex());
  int removed = 0;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const fs::directory_entry& entry = *it;
    std::error_code ignored;
    if (!isPartialName(entry.path().filename().string()) || !entry.is_regular_file(ignored)) continue;
    // flock belongs to the open file, not the process, so this separate open also conflicts with a
    // lock held by an export in this same program.
    const int fd = ::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) continue;
    // A running export holds its file's lock until it ends.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::unlink(entry.path().c_str()) == 0) ++removed;
    ::close(fd);
  }
  return removed;
}

}  // namespace pelorin::editor
