#pragma once
// The desktop's trays, as Qt's status items use them: a StatusNotifierWatcher
// on the session bus that has a host (a panel showing the items), or, on an
// X display, an XEmbed tray manager (the owner of the "_NET_SYSTEM_TRAY_S<n>"
// selection). Both are looked at once at creation and then watched (the
// watcher's name and its host-registered signal; the selection's owner
// through XFixes, on an X connection of its own read on this thread).
#include <memory>

#include "TrayPresence.h"

class QDBusPendingCallWatcher;

namespace pelorin::appkit {

class DesktopTrayPresence final : public TrayPresence {
  Q_OBJECT

 public:
  explicit DesktopTrayPresence(QObject* parent = nullptr);
  ~DesktopTrayPresence() override;

 private slots:
  // Asks the watcher, without waiting, whether a host has registered.
  void askWatcher();

 private:
  void watchStatusNotifiers();
  void watchXEmbed();
  void readXEvents();

  class XSelection;
  std::unique_ptr<XSelection> xembed_;
};

}  // namespace pelorin::appkit
