#pragma once
// What the control server needs of the program's settings: the switch that
// starts it at launch and the token every API request must carry. Both are
// read afresh whenever they are needed, so a new token takes effect at once.
#include <QString>

namespace pelorin::shell {

class ControlSettings {
 public:
  virtual ~ControlSettings() = default;
  virtual bool apiEnabled() const = 0;
  virtual QString apiToken() const = 0;
};

// Settings held in memory: for tests and until the program's settings exist.
class MemoryControlSettings : public ControlSettings {
 public:
  bool apiEnabled() const override { return enabled; }
  QString apiToken() const override { return token; }

  bool enabled = false;
  QString token;
};

}  // namespace pelorin::shell
