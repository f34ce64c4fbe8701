#pragma once
// The program's resources folder (where the build puts the separation engine
// and where a four-stem network would ship): PELORIN_RESOURCES_DIR when set
// and not empty, otherwise "Resources" beside the running executable.
#include <filesystem>
#include <optional>
#include <string_view>

namespace pelorin {

inline constexpr const char* kResourcesVariable = "PELORIN_RESOURCES_DIR";

std::filesystem::path resourcesFolder();

// The resource `name` with extension `extension` ("" for none), when a
// regular file of that name exists in the resources folder.
std::optional<std::filesystem::path> findResource(std::string_view name, std::string_view extension);

}  // namespace pelorin
