#include "ModelLocation.h"

#include <cstdlib>
#include <system_error>

namespace pelorin::stems {

std::filesystem::path modelFileURL() {
  std::filesystem::path data;
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
    data = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    data = std::filesystem::path(home) / ".local" / "share";
  } else {
    data = std::filesystem::temp_directory_path();
  }
  return data / "Pelorin" / "Models" / kModelFileName;
}

bool isModelCached() {
  std::error_code error;
  const auto size = std::filesystem::file_size(modelFileURL(), error);
  return !error && size >= kModelMinimumBytes;
}

}  // namespace pelorin::stems
