#pragma once
// The table from process names to the bundle identifiers the program uses
// for applications (its own and the audio applications it knows), with the
// name to show and the icon-theme name.
#include <optional>
#include <string_view>

namespace pelorin::workspace {

struct KnownApplication {
  std::string_view processName;
  std::string_view bundleIdentifier;
  std::string_view localizedName;
  std::string_view iconName;
};

// Exact match on the process name (as /proc/<pid>/comm or the base name of
// the program in the command line shows it).
std::optional<KnownApplication> knownApplication(std::string_view processName);

}  // namespace pelorin::workspace
