#pragma once
// The program's global shortcuts: watches every key press, whichever program
// is in front, matches it against a fixed table and hands the action to the
// audio engine (onAction) later on the main queue. The engine owns the one
// manager, sets onAction, starts it when it is created and stops it when it
// stops. Key presses are never logged.
#include <QObject>
#include <cstdint>
#include <functional>
#include <vector>

#include "Hotkey.h"
#include "KeyMonitorInstaller.h"

namespace pelorin::shell {

// Hotkey modifier bits of a key event's modifier flags: command, option,
// control and shift; caps lock, num lock and the rest are ignored.
std::uint32_t hotkeyModifiers(std::uint32_t modifierFlags);

class HotkeyManager : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool isListening READ isListening NOTIFY isListeningChanged)

 public:
  explicit HotkeyManager(QObject* parent = nullptr, KeyMonitorInstaller installer = KeyMonitorInstaller::platform());
  ~HotkeyManager() override;

  // The built-in table, made once for the process: command+option with
  // E, =, -, M, ] and [.
  static const std::vector<Hotkey>& defaultHotkeys();

  std::function<void(HotkeyAction)> onAction;

  const std::vector<Hotkey>& hotkeys() const { return hotkeys_; }
  void setHotkeys(std::vector<Hotkey> hotkeys);
  bool isListening() const { return isListening_; }

  // Installs both monitors; a second call while listening changes nothing.
  void startListening();
  void stopListening();

  // Whether the press matches a binding; the first match in table order
  // wins and its action is scheduled on the main queue.
  bool handleKeyEvent(const appkit::KeyDownEvent& event);

 signals:
  void hotkeysChanged();
  void isListeningChanged();

 private:
  void setListening(bool listening);

  KeyMonitorInstaller installer_;
  std::vector<Hotkey> hotkeys_;
  bool isListening_ = false;
  MonitorToken globalEventHandler_;
  MonitorToken localEventHandler_;
};

}  // namespace pelorin::shell
