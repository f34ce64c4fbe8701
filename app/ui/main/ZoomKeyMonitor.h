#pragma once
// The zoom keys of a shown main view: while `active`, an application-wide key
// filter turns command (Control here) with "+", "=", "-" or "0" into a new
// "uiScale" and consumes the event; every other key passes on untouched.
// Exactly one filter exists per active monitor.
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include "MainViewSettings.h"

class QKeyEvent;

namespace pelorin::ui {

class ZoomKeyMonitor : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
  Q_PROPERTY(pelorin::ui::MainViewSettings* settings READ settings WRITE setSettings NOTIFY settingsChanged)

 public:
  explicit ZoomKeyMonitor(QObject* parent = nullptr);
  ~ZoomKeyMonitor() override;

  bool active() const { return active_; }
  void setActive(bool active);
  MainViewSettings* settings() const { return settings_; }
  void setSettings(MainViewSettings* settings);

  // The characters a key stands for, ignoring modifiers ("" for other keys).
  static QString zoomCharacters(const QKeyEvent& event);
  // Number of monitors whose filter is installed (for tests).
  static int installedCount();

 signals:
  void activeChanged();
  void settingsChanged();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool active_ = false;
  QPointer<MainViewSettings> settings_;
};

}  // namespace pelorin::ui
