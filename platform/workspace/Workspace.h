#pragma once
// The running applications of the desktop session. The program reads the
// process table; tests give a fixed list.
#include <optional>
#include <vector>

#include "RunningApplication.h"

namespace pelorin::workspace {

class Workspace {
 public:
  virtual ~Workspace() = default;
  // In the workspace's order (for the process table: by process id).
  virtual std::vector<RunningApplication> runningApplications() const = 0;
  virtual std::optional<RunningApplication> application(pid_t pid) const = 0;
};

}  // namespace pelorin::workspace
