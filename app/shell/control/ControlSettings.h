#pragma once
// What the control server needs of the program's settings: the switch that
// starts it at launch and the token every API request must carry. Both are
// read afresh whenever they are needed, so a new token takes effect at once.
// The token may become known only after the start (its store is asked in
// the background); the server listens only once it is.
#include <QObject>
#include <QString>
#include <functional>

namespace pelorin::shell {

class ControlSettings {
 public:
  virtual ~ControlSettings() = default;
  virtual bool apiEnabled() const = 0;
  virtual QString apiToken() const = 0;
  // Written by the API module's switch and its regenerate button.
  virtual void setApiEnabled(bool enabled) = 0;
  virtual void setApiToken(const QString& token) = 0;
  virtual bool tokenKnown() const { return true; }
  // Runs `then` on `context`'s thread once the token is known, at once when
  // it is already; never once `context` is gone.
  virtual void whenTokenKnown(QObject* context, std::function<void()> then) const {
    (void)context;
    then();
  }
};

// Settings held in memory: for tests and until the program's settings exist.
class MemoryControlSettings : public ControlSettings {
 public:
  bool apiEnabled() const override { return enabled; }
  QString apiToken() const override { return token; }
  void setApiEnabled(bool value) override { enabled = value; }
  void setApiToken(const QString& value) override { token = value; }

  bool enabled = false;
  QString token;
};

}  // namespace pelorin::shell
