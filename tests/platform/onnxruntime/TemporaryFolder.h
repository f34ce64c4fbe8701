#pragma once
// A fresh folder under the system's temporary folder, removed with its
// contents when the object goes.
#include <filesystem>

namespace pelorin::testing {

class TemporaryFolder {
 public:
  TemporaryFolder();
  ~TemporaryFolder();
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// Runs `script` with the system's Python (the one that sees Debian's onnx
// module) and the folder as its only argument. Returns false, with the
// command's exit status in `status`, when the script fails.
bool runModelScript(const std::filesystem::path& script, const std::filesystem::path& folder, int& status);

}  // namespace pelorin::testing
