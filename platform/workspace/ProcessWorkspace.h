#pragma once
// The workspace over the process table (/proc, or another root for tests).
// A process becomes an application with a bundle identifier, a name and an
// icon when its name is on the known-application table; every other process
// is listed without them. Zombie processes count as terminated. A known
// application with several processes is listed once, by its first live one.
#include <string>

#include "Workspace.h"

namespace pelorin::workspace {

class ProcessWorkspace : public Workspace {
 public:
  explicit ProcessWorkspace(std::string procRoot = "/proc");

  std::vector<RunningApplication> runningApplications() const override;
  std::optional<RunningApplication> application(pid_t pid) const override;

 private:
  std::string root_;
};

}  // namespace pelorin::workspace
