#include "LocalKeyMonitor.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWindow>

#include "VirtualKeyCodes.h"

namespace pelorin::appkit {

LocalKeyMonitor::LocalKeyMonitor(Handler handler) : handler_(std::move(handler)) {
  if (auto* app = QCoreApplication::instance()) app->installEventFilter(this);
}

LocalKeyMonitor::~LocalKeyMonitor() {
  if (auto* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

bool LocalKeyMonitor::eventFilter(QObject* watched, QEvent* event) {
  // A key event travels from the window to its focus item and may be
  // re-sent to parents; looking at it only where it enters a window sees
  // each press once.
  if (event->type() != QEvent::KeyPress || !watched->isWindowType()) return false;
  const auto* key = static_cast<QKeyEvent*>(event);
  // On X11 the event's timestamp is the server's time of the press, the
  // one the global monitor reports for it too.
  const KeyDownEvent down{virtualKeyCode(key->nativeScanCode()),
                          modifierFlagsFromQt(key->modifiers(), key->nativeModifiers()),
                          static_cast<std::uint32_t>(key->timestamp())};
  return handler_ && handler_(down);
}

}  // namespace pelorin::appkit
