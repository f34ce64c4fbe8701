#pragma once
// Control settings whose token is told later, as a keychain that answers
// after the start tells it.
#include <QPointer>
#include <functional>
#include <utility>
#include <vector>

#include "ControlSettings.h"

namespace pelorin::testing {

class LateTokenSettings final : public shell::MemoryControlSettings {
 public:
  bool tokenKnown() const override { return known; }
  void whenTokenKnown(QObject* context, std::function<void()> then) const override {
    if (known) {
      then();
      return;
    }
    waiting.emplace_back(context, std::move(then));
  }
  void tell(const QString& value) {
    token = value;
    known = true;
    for (auto& [context, then] : std::exchange(waiting, {}))
      if (context) then();
  }

  bool known = false;
  mutable std::vector<std::pair<QPointer<QObject>, std::function<void()>>> waiting;
};

}  // namespace pelorin::testing
