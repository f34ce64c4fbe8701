#pragma once
// The built PelorinDriver bundle installed into a fresh simulated system root
// for one test, with the driver's ring files redirected into the same
// temporary folder (PELORIN_RING_DIR), so tests never touch the shared /tmp
// rings of a running program.
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "PluginHost.h"

namespace pelorin::testing {

class InstalledDriver {
 public:
  InstalledDriver() {
    std::string pattern = (std::filesystem::temp_directory_path() / "pelorin-system-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
    std::filesystem::create_directories(pluginFolder());
    std::filesystem::copy(PELORIN_DRIVER_BUNDLE_DIR, pluginFolder() / "PelorinDriver.driver",
                          std::filesystem::copy_options::recursive);
    std::filesystem::create_directories(ringDir());
    ::setenv("PELORIN_RING_DIR", ringDir().c_str(), 1);
  }
  ~InstalledDriver() {
    ::unsetenv("PELORIN_RING_DIR");
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  InstalledDriver(const InstalledDriver&) = delete;
  InstalledDriver& operator=(const InstalledDriver&) = delete;

  std::filesystem::path pluginFolder() const { return sim::PluginHost::pluginFolderIn(root_); }
  std::filesystem::path ringDir() const { return root_ / "rings"; }
  std::filesystem::path root() const { return root_; }

 private:
  std::filesystem::path root_;
};

}  // namespace pelorin::testing
