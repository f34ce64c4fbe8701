/*
 * Turns key presses reported by two monitors into actions that run later from the event loop. A
 * monitor's callback enters handleReported, which recognises the second report of one press, and
 * goes on to handleKeyEvent, which looks the press up in hotkeys_ and queues the call to onAction.
 * Both callbacks share the ring seen_, and the monitors exist only between startListening and
 * stopListening.
 */
#include "HotkeyManager.h"

#include <QMetaObject>
#include <QPointer>
#include <algorithm>

namespace pelorin::shell {

std::uint32_t hotkeyModifiers(std::uint32_t flags) {
  std::uint32_t bits = 0;
  if (flags & appkit::kModifierCommand) bits |= kHotkeyCommand;
  if (flags & appkit::kModifierOption) bits |= kHotkeyOption;
  if (flags & appkit::kModifierControl) bits |= kHotkeyControl;
  if (flags & appkit::kModifierShift) bits |= kHotkeyShift;
  return bits;
}

const std::vector<Hotkey>& HotkeyManager::defaultHotkeys() {
  // Built on the first call and then kept, so the generated ids stay the same and setting the
  // defaults a second time compares as equal in setHotkeys.
  static const std::vector<Hotkey> table = [] {
    constexpr std::uint32_t kCommandOption = kHotkeyCommand | kHotkeyOption;
    const std::pair<HotkeyAction, std::uint32_t> rows[] = {
        {HotkeyAction::toggleEQ, 14},   {HotkeyAction::volumeUp, 24},   {HotkeyAction::volumeDown, 27},
        {HotkeyAction::toggleMute, 46}, {HotkeyAction::nextPreset, 30}, {HotkeyAction::previousPreset, 33},
    };
    std::vector<Hotkey> hotkeys;
    for (const auto& [action, keyCode] : rows) hotkeys.push_back({Uuid::generate(), action, keyCode, kCommandOption});
    return hotkeys;
  }();
  return table;
}

HotkeyManager::HotkeyManager(QObject* parent, KeyMonitorInstaller installer)
    : QObject(parent), installer_(std::move(installer)) {
  setHotkeys(defaultHotkeys());
}

HotkeyManager::~HotkeyManager() { stopListening(); }

void HotkeyManager::setHotkeys(std::vector<Hotkey> hotkeys) {
  // Order counts as well as content, because match takes the first hit: the same bindings in
  // another order are a change and are signalled.
  const bool same = hotkeys.size() == hotkeys_.size() &&
                    std::equal(hotkeys.begin(), hotkeys.end(), hotkeys_.begin(), [](const Hotkey& a, const Hotkey& b) {
                      return a.id == b.id && a.action == b.action && a.keyCode == b.keyCode &&
                             a.modifiers == b.modifiers;
                    });
  if (same) return;
  hotkeys_ = std::move(hotkeys);
  emit hotkeysChanged();
}

void HotkeyManager::startListening() {
  // Guarded on listening rather than on the global monitor: without an X
  // server there is no global monitor, and a second start must still not
  // add a second local one.
  if (isListening_) return;
  // The guarded pointer reads as null once the manager is destroyed, so a late callback does
  // nothing and the local one leaves the key unconsumed.
  QPointer<HotkeyManager> weak(this);
  globalEventHandler_ = installer_.addGlobalMonitor([weak](const appkit::KeyDownEvent& event) {
    if (weak) weak->handleReported(event, Monitor::global);
  });
  localEventHandler_ = installer_.addLocalMonitor([weak](const appkit::KeyDownEvent& event) {
    return weak && weak->handleReported(event, Monitor::local);
  });
  setListening(true);
}

void HotkeyManager::stopListening() {
  globalEventHandler_.reset();
  localEventHandler_.reset();
  setListening(false);
}

const Hotkey* HotkeyManager::match(const appkit::KeyDownEvent& event) const {
  const std::uint32_t modifiers = hotkeyModifiers(event.modifierFlags);
  const auto it = std::find_if(hotkeys_.begin(), hotkeys_.end(), [&](const Hotkey& hotkey) {
    // The modifiers must be equal, not merely included: command+option is 0x900, so a press with
    // shift added, 0xB00, does not match it.
    return hotkey.keyCode == event.keyCode && hotkey.modifiers == modifiers;
  });
  return it == hotkeys_.end() ? nullptr : &*it;
}

bool HotkeyManager::handleKeyEvent(const appkit::KeyDownEvent& event) {
  const Hotkey* hotkey = match(event);
  if (!hotkey) return false;
  // Copied because the pointer leads into hotkeys_, which setHotkeys may replace before the queued
  // call runs.
  const HotkeyAction action = hotkey->action;
  // Later, never inside the monitor's handler; the manager is the context,
  // so nothing runs once it is gone.
  QMetaObject::invokeMethod(
      this,
      [this, action] {
        if (onAction) onAction(action);
      },
      Qt::QueuedConnection);
  return true;
}

bool HotkeyManager::handleReported(const appkit::KeyDownEvent& event, Monitor from) {
  // Without a time two reports cannot be matched up: each is its own press.
  if (event.time != 0) {
    // Unused slots hold time 0, which a press that gets this far cannot have.
    for (const SeenPress& press : seen_) {
      // The second report runs no action but still answers whether the press matches, since that
      // answer decides whether the local monitor consumes the key.
      if (press.time == event.time && press.keyCode == event.keyCode && press.from != from)
        return match(event) != nullptr;
    }
  }
  if (!handleKeyEvent(event)) return false;
  if (event.time != 0) {
    seen_[nextSeen_] = {event.time, event.keyCode, from};
    // After slot 31 the index returns to 0, so the oldest press is overwritten.
    nextSeen_ = (nextSeen_ + 1) % seen_.size();
  }
  return true;
}

void HotkeyManager::setListening(bool listening) {
  if (isListening_ == listening) return;
  isListening_ = listening;
  emit isListeningChanged();
}

}  // namespace pelorin::shell
