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
  // Only the file's metadata is looked at, never its bytes: a folder, a FIFO
  // or a device at the path is no model and cannot hold the caller.
  std::error_code error;
  const auto path = modelFileURL();
  if (!std::filesystem::is_regular_file(path, error)) return false;
  const auto size = std::filesystem::file_size(path, error);
  return !error && size >= kModelMinimumBytes;
}

}  // namespace pelorin::stems
