/*
 * Constructs the shortcut manager, not listening and without an action callback.
 */
#include "HotkeyManager.h"

namespace pelorin::audio {

HotkeyManager::HotkeyManager(QObject* parent) : QObject(parent) {}

}  // namespace pelorin::audio
