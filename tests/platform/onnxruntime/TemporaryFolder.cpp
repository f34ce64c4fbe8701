/*
 * Creates and removes temporary folders, and keeps one filled folder per model script for the life
 * of the program.
 */
#include "TemporaryFolder.h"

#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <system_error>

namespace pelorin::testing {

TemporaryFolder::TemporaryFolder() {
  // mkdtemp replaces the X characters in place, so afterwards the string is the new folder's path.
  std::string pattern = (std::filesystem::temp_directory_path() / "pelorin-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed for " + pattern);
  path_ = pattern;
}

TemporaryFolder::~TemporaryFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

const std::filesystem::path& generatedModels(const std::filesystem::path& script) {
  static std::mutex mutex;
  static std::map<std::filesystem::path, std::unique_ptr<TemporaryFolder>> folders;
  // Held while the script runs, so concurrent callers wait for the finished folder.
  std::lock_guard lock(mutex);
  auto& folder = folders[script];
  if (!folder) {
    auto made = std::make_unique<TemporaryFolder>();
    const std::string command = "/usr/bin/python3 '" + script.string() + "' '" + made->path().string() + "'";
    if (const int status = std::system(command.c_str()); status != 0) {
      throw std::runtime_error(command + " failed with status " + std::to_string(status));
    }
    // Stored only after success: a failed script leaves the entry null, and the next call tries
    // again.
    folder = std::move(made);
  }
  return folder->path();
}

}  // namespace pelorin::testing
