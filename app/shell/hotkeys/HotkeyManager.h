#pragma once
// The program's global shortcuts: watches every key press, whichever program
// is in front, matches it against a fixed table and hands the action to the
// audio engine (onAction) later on the main queue. The engine owns the one
// manager, sets onAction, starts it when it is created and stops it when it
// stops. Key presses are never logged.
//
// A press that reaches one of the program's own windows is seen by both
// monitors (the global one cannot know where the server sent it); it counts
// once, whichever monitor reports it first, and the local monitor still
// keeps it from the window.
#include <QObject>
#include <array>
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
  enum class Monitor : std::uint8_t { global, local };
  // The first binding in table order that the press matches, if any.
  const Hotkey* match(const appkit::KeyDownEvent& event) const;
  // Like handleKeyEvent, but a press the other monitor has already reported
  // (same time, same key) only says whether it matches.
  bool handleReported(const appkit::KeyDownEvent& event, Monitor from);
  void setListening(bool listening);

  // The shortcut presses handled lately, newest last written at `nextSeen_`.
  struct SeenPress {
    std::uint32_t time = 0;
    std::uint32_t keyCode = appkit::kUnknownKeyCode;
    Monitor from = Monitor::global;
  };
  std::array<SeenPress, 32> seen_{};
  std::size_t nextSeen_ = 0;

  KeyMonitorInstaller installer_;
  std::vector<Hotkey> hotkeys_;
  bool isListening_ = false;
  MonitorToken globalEventHandler_;
  MonitorToken localEventHandler_;
};

}  // namespace pelorin::shell
