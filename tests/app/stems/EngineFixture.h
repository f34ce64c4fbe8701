#pragma once
// A private resources folder and data folder for engine client tests: fake
// engines are shell scripts written into the resources folder, the model is
// a file in the data folder. Both environment variables point at them while
// the fixture lives.
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "ModelLocation.h"
#include "TemporaryFolder.h"
#include "core/Resources.h"

namespace pelorin::stems::testing {

class EngineFixture {
 public:
  EngineFixture() {
    std::filesystem::create_directories(resources());
    setenv(kResourcesVariable, resources().c_str(), 1);
    setenv("XDG_DATA_HOME", (folder_ / "data").c_str(), 1);
  }
  ~EngineFixture() {
    unsetenv(kResourcesVariable);
    unsetenv("XDG_DATA_HOME");
  }

  std::filesystem::path resources() const { return folder_ / "Resources"; }
  std::filesystem::path scratch() const { return folder_.path(); }

  // Writes an executable "veltrum" shell script with this body.
  void fakeEngine(const std::string& body) const {
    const auto path = resources() / "veltrum";
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    chmod(path.c_str(), 0755);
  }
  void realEngine(const std::filesystem::path& executable) const {
    std::filesystem::copy_file(executable, resources() / "veltrum",
                               std::filesystem::copy_options::overwrite_existing);
  }
  // Puts a model file in place (any bytes: the client only checks that it exists).
  void model(const std::filesystem::path& from = {}) const {
    std::filesystem::create_directories(modelFileURL().parent_path());
    if (from.empty()) {
      std::ofstream(modelFileURL()) << "model";
    } else {
      std::filesystem::copy_file(from, modelFileURL(), std::filesystem::copy_options::overwrite_existing);
    }
  }

 private:
  pelorin::testing::TemporaryFolder folder_;
};

}  // namespace pelorin::stems::testing
