#pragma once
// Whether the desktop has a tray that can show the program's status item,
// now, and the moment one appears later (a panel that starts after the
// program, as at login). A tray never goes away here: an item that is in one
// stays where the desktop keeps it. This base is told by hand (tests, and
// desktops the program knows no watcher for); DesktopTrayPresence watches
// the desktop.
#include <QObject>

namespace pelorin::appkit {

class TrayPresence : public QObject {
  Q_OBJECT

 public:
  explicit TrayPresence(QObject* parent = nullptr) : QObject(parent) {}

  bool isAvailable() const { return available_; }
  // A tray is there: the first time, appeared() is emitted.
  void markAvailable() {
    if (available_) return;
    available_ = true;
    emit appeared();
  }

 signals:
  void appeared();

 private:
  bool available_ = false;
};

}  // namespace pelorin::appkit
