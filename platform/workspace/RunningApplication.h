#pragma once
// One running application as the workspace reports it.
#include <optional>
#include <string>
#include <sys/types.h>

namespace pelorin::workspace {

struct RunningApplication {
  pid_t processIdentifier = 0;
  std::optional<std::string> bundleIdentifier;  // none for programs not on the known list
  std::optional<std::string> localizedName;
  std::optional<std::string> iconName;  // a freedesktop icon-theme name
  bool isTerminated = false;

  friend bool operator==(const RunningApplication&, const RunningApplication&) = default;
};

}  // namespace pelorin::workspace
