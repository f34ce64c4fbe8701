#pragma once
// Alerts answered by a script: each alert shown is kept, and answered with
// the next scripted button index (0 when the script has run out).
#include <deque>
#include <functional>
#include <vector>

#include "Alert.h"

namespace pelorin::testing {

class ScriptedAlerts final : public appkit::AlertPresenter {
 public:
  std::deque<int> answers;
  std::vector<appkit::Alert> shown;
  std::function<void(const appkit::Alert&)> whileShown;  // runs as the alert is up

  int runModal(const appkit::Alert& alert) override {
    shown.push_back(alert);
    if (whileShown) whileShown(alert);
    if (answers.empty()) return 0;
    const int answer = answers.front();
    answers.pop_front();
    return answer;
  }
};

}  // namespace pelorin::testing
