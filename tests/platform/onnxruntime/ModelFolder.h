#pragma once
// The wrapper tests' models, generated once per test program into a
// temporary folder by make_models.py.
#include <filesystem>
#include <memory>

#include "TemporaryFolder.h"

namespace pelorin::testing {

inline const std::filesystem::path& wrapperModels() {
  static const auto folder = [] {
    auto made = std::make_unique<TemporaryFolder>();
    int status = 0;
    if (!runModelScript(PELORIN_ORT_TEST_MODEL_SCRIPT, made->path(), status)) {
      throw std::runtime_error("make_models.py failed with status " + std::to_string(status));
    }
    return made;
  }();
  return folder->path();
}

}  // namespace pelorin::testing
