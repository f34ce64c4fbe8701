/*
 * Works out the resources folder anew on each call, so a changed environment variable takes effect
 * at the next lookup.
 */
#include "Resources.h"

#include <cstdlib>
#include <string>
#include <system_error>

namespace pelorin {

std::filesystem::path resourcesFolder() {
  if (const char* folder = std::getenv(kResourcesVariable); folder && *folder) return folder;
  std::error_code error;
  // The link names the running binary, so the folder does not depend on the working directory; the
  // fallback after an error does.
  const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return "Resources";
  return executable.parent_path() / "Resources";
}

std::optional<std::filesystem::path> findResource(std::string_view name, std::string_view extension) {
  std::string file(name);
  if (!extension.empty()) file += "." + std::string(extension);
  const auto path = resourcesFolder() / file;
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
  return path;
}

}  // namespace pelorin
