#pragma once
// Watches the key presses that reach the program's own windows: an event
// filter on the whole application. The handler runs on the main thread
// before the window sees the key; when it returns true the key is consumed.
// Removing the monitor is destroying it.
#include <QObject>
#include <functional>

#include "KeyDownEvent.h"

namespace pelorin::appkit {

class LocalKeyMonitor : public QObject {
 public:
  using Handler = std::function<bool(const KeyDownEvent&)>;

  explicit LocalKeyMonitor(Handler handler);
  ~LocalKeyMonitor() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  Handler handler_;
};

}  // namespace pelorin::appkit
