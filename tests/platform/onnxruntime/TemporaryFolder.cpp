#include "TemporaryFolder.h"

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <system_error>

namespace pelorin::testing {

TemporaryFolder::TemporaryFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "pelorin-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed for " + pattern);
  path_ = pattern;
}

TemporaryFolder::~TemporaryFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

bool runModelScript(const std::filesystem::path& script, const std::filesystem::path& folder, int& status) {
  const std::string command = "/usr/bin/python3 '" + script.string() + "' '" + folder.string() + "'";
  status = std::system(command.c_str());
  return status == 0;
}

}  // namespace pelorin::testing
