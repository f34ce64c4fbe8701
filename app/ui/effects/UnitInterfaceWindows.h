#pragma once
// The interface windows of the chain panel's effect units. Opening a unit's
// interface first closes the window opened last, then (when the unit has
// controls to show) makes a new 600 x 400 window from `windowComponent`:
// centred on the screen, above normal windows, titled with the unit's name,
// resizable and closable but not minimisable. The window opened last is kept
// (a window the user closed is only hidden) until the next open replaces it.
// Removing the unit whose interface is open closes its window.
#include <QPointer>
#include <QQmlComponent>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

#include "core/Uuid.h"

namespace pelorin::audio {
class AUHostManager;
}

namespace pelorin::ui {

class UnitInterfaceWindows : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QObject* auHost READ auHost WRITE setAuHost NOTIFY auHostChanged)
  Q_PROPERTY(QQmlComponent* windowComponent MEMBER windowComponent_ NOTIFY windowComponentChanged)
  Q_PROPERTY(QQuickWindow* window READ window NOTIFY windowChanged)

 public:
  static constexpr int kWidth = 600;
  static constexpr int kHeight = 400;

  explicit UnitInterfaceWindows(QObject* parent = nullptr);
  ~UnitInterfaceWindows() override;

  QObject* auHost() const;
  void setAuHost(QObject* host);
  QQuickWindow* window() const { return window_; }

  // The interface of the unit at `row` of the chain.
  Q_INVOKABLE void open(int row);

 signals:
  void auHostChanged();
  void windowComponentChanged();
  void windowChanged();

 private:
  void closeWindow();
  void closeIfUnitGone();

  QPointer<audio::AUHostManager> host_;
  QMetaObject::Connection connection_;
  QQmlComponent* windowComponent_ = nullptr;
  QPointer<QQuickWindow> window_;
  Uuid windowUnit_;
};

}  // namespace pelorin::ui
