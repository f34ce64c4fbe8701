/*
 * Opens an effect unit's parameters in a window built from a QML component, and keeps at most one
 * such window. open() closes the previous window, builds the new one and only then deletes the old
 * one; the host's hostedUnitsChanged signal leads to closeIfUnitGone(), which looks for the
 * remembered unit id.
 */
#include "UnitInterfaceWindows.h"

#include <QGuiApplication>
#include <QScreen>

#include "AUHostManager.h"
#include "UnitParameterModel.h"

namespace pelorin::ui {

UnitInterfaceWindows::UnitInterfaceWindows(QObject* parent) : QObject(parent) {}

UnitInterfaceWindows::~UnitInterfaceWindows() { delete window_; }

QObject* UnitInterfaceWindows::auHost() const { return host_; }

void UnitInterfaceWindows::setAuHost(QObject* host) {
  auto* typed = qobject_cast<audio::AUHostManager*>(host);
  if (typed == host_) return;
  disconnect(connection_);
  host_ = typed;
  if (typed)
    connection_ = connect(typed, &audio::AUHostManager::hostedUnitsChanged, this, &UnitInterfaceWindows::closeIfUnitGone);
  emit auHostChanged();
}

void UnitInterfaceWindows::closeWindow() {
  if (window_) window_->close();
}

void UnitInterfaceWindows::closeIfUnitGone() {
  if (!window_ || !host_) return;
  for (const auto& unit : host_->hostedUnits())
    if (unit.id == windowUnit_) return;
  closeWindow();
}

void UnitInterfaceWindows::open(int row) {
  closeWindow();
  if (!host_ || !windowComponent_ || row < 0 || row >= host_->unitCount()) return;
  const audio::HostedAudioUnit& unit = host_->hostedUnits()[static_cast<std::size_t>(row)];
  // A unit without controls offers no interface.
  if (!unit.audioUnit || unit.audioUnit->parameters().empty()) return;
  auto* parameters = new UnitParameterModel(unit.audioUnit);
  QObject* made = windowComponent_->createWithInitialProperties(
      {{QStringLiteral("parameters"), QVariant::fromValue<QObject*>(parameters)},
       {QStringLiteral("title"), QString::fromStdString(unit.name)}});
  auto* window = qobject_cast<QQuickWindow*>(made);
  if (!window) {
    delete made;
    // The model has no parent yet, so it must be deleted by hand here; after the check the window
    // owns it.
    delete parameters;
    return;
  }
  parameters->setParent(window);
  // CustomizeWindowHint switches off the default decorations, so only the buttons named here are
  // requested.
  window->setFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::WindowMaximizeButtonHint | Qt::WindowStaysOnTopHint);
  window->resize(kWidth, kHeight);
  // Falls back to the primary screen, and leaves the position alone if there is none.
  if (QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    window->setPosition(area.center() - QPoint(kWidth / 2, kHeight / 2));
  }
  window->show();
  window->raise();
  window->requestActivate();
  delete window_;
  window_ = window;
  windowUnit_ = unit.id;
  emit windowChanged();
}

}  // namespace pelorin::ui
