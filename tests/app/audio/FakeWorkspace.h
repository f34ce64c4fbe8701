#pragma once
// A workspace with a fixed list of running applications, counting how often
// the list was asked for.
#include <vector>

#include "Workspace.h"

namespace pelorin::audio::testing {

class FakeWorkspace : public workspace::Workspace {
 public:
  std::vector<workspace::RunningApplication> apps;
  mutable int listings = 0;
  std::vector<workspace::RunningApplication> runningApplications() const override {
    ++listings;
    return apps;
  }
  std::optional<workspace::RunningApplication> application(pid_t pid) const override {
    for (const auto& a : apps)
      if (a.processIdentifier == pid) return a;
    return std::nullopt;
  }
};

}  // namespace pelorin::audio::testing
