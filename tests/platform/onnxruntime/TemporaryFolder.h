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

// The folder into which `script` wrote its models: the script runs once per
// program with the system's Python (the one that sees Debian's onnx module)
// and a fresh temporary folder as its only argument; the folder is kept until
// the program ends. Throws when the script fails.
const std::filesystem::path& generatedModels(const std::filesystem::path& script);

}  // namespace pelorin::testing
