#pragma once
// The global-shortcut manager as the engine uses it: the action callback and
// starting and stopping the key monitors. The key table and the monitors
// themselves join it with the application shell.
#include <QObject>
#include <functional>

#include "HotkeyAction.h"

namespace pelorin::audio {

class HotkeyManager : public QObject {
  Q_OBJECT

 public:
  explicit HotkeyManager(QObject* parent = nullptr);

  std::function<void(HotkeyAction)> onAction;

  void startListening() { isListening_ = true; }
  void stopListening() { isListening_ = false; }
  bool isListening() const { return isListening_; }

 private:
  bool isListening_ = false;
};

}  // namespace pelorin::audio
