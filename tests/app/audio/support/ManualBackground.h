#pragma once
// An effect host's background executor for tests: the work it is given runs
// only when the test says so, on the test's thread.
#include <deque>
#include <functional>
#include <utility>

#include "AUHostManager.h"

namespace pelorin::test {

struct ManualBackground {
  std::deque<std::function<void()>> tasks;
  audio::AUHostManager::Executor executor() {
    return [this](std::function<void()> task) { tasks.push_back(std::move(task)); };
  }
  void runAll() {
    while (!tasks.empty()) {
      auto task = std::move(tasks.front());
      tasks.pop_front();
      task();
    }
  }
};

}  // namespace pelorin::test
