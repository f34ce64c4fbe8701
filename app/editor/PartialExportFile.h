#pragma once
// The hidden file an export writes before it becomes the file the user chose:
// "." + the chosen name without its extension + "-" + a UUID +
// ".partial.mp4", in the same folder, so the final rename never crosses file
// systems. It stays locked while its export runs; a file of this naming that
// nobody holds was left by an export that never ended (the program was
// killed) and is removed when the next export in that folder starts.
#include <filesystem>

namespace pelorin::editor {

class PartialExportFile {
 public:
  // Creates and locks a new partial file beside `target`. Throws
  // std::system_error when it cannot be created.
  explicit PartialExportFile(const std::filesystem::path& target);
  // Removes the file unless it was committed, and lets go of the lock.
  ~PartialExportFile();
  PartialExportFile(const PartialExportFile&) = delete;
  PartialExportFile& operator=(const PartialExportFile&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Renames the finished file over the target. Throws std::system_error.
  void commit();

  // Whether `name` is a partial file's name.
  static bool isPartialName(const std::string& name);
  // Removes from `folder` the partial files that no running export holds;
  // returns how many went.
  static int removeStale(const std::filesystem::path& folder);

 private:
  std::filesystem::path target_;
  std::filesystem::path path_;
  int fd_ = -1;
  bool committed_ = false;
};

}  // namespace pelorin::editor
