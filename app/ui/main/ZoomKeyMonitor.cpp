/*
 * Watches key presses across the whole application while active and turns zoom keys into a new
 * stored scale. A press passes from the filter through zoomCharacters and zoomedUiScale to the
 * settings, whose change signal tells the view. The installed count is shared by all monitors and
 * moves only in setActive.
 */
#include "ZoomKeyMonitor.h"

#include <QCoreApplication>
#include <QKeyEvent>

#include "MainViewLayout.h"

namespace pelorin::ui {
namespace {
int installed = 0;
}

ZoomKeyMonitor::ZoomKeyMonitor(QObject* parent) : QObject(parent) {}

// Going through setActive keeps the shared count right when an active monitor is destroyed.
ZoomKeyMonitor::~ZoomKeyMonitor() { setActive(false); }

void ZoomKeyMonitor::setActive(bool active) {
  // Without this return a repeated call would count the same filter twice.
  if (active == active_) return;
  active_ = active;
  if (active) {
    QCoreApplication::instance()->installEventFilter(this);
    ++installed;
  } else {
    QCoreApplication::instance()->removeEventFilter(this);
    --installed;
  }
  emit activeChanged();
}

void ZoomKeyMonitor::setSettings(MainViewSettings* settings) {
  if (settings == settings_) return;
  settings_ = settings;
  emit settingsChanged();
}

int ZoomKeyMonitor::installedCount() { return installed; }

QString ZoomKeyMonitor::zoomCharacters(const QKeyEvent& event) {
  switch (event.key()) {
    // The key code comes first because text() may hold a control character, or nothing, while
    // Control is down.
    case Qt::Key_Plus: return QStringLiteral("+");
    case Qt::Key_Equal: return QStringLiteral("=");
    case Qt::Key_Minus: return QStringLiteral("-");
    case Qt::Key_0: return QStringLiteral("0");
    default: return event.text();
  }
}

bool ZoomKeyMonitor::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress || !settings_) return QObject::eventFilter(watched, event);
  auto* key = static_cast<QKeyEvent*>(event);
  // Only Control is tested, so Shift may be held too, as "+" needs on many keyboards.
  if (!(key->modifiers() & Qt::ControlModifier)) return false;
  const std::optional<double> next = zoomedUiScale(settings_->uiScale(), zoomCharacters(*key));
  if (!next) return false;
  settings_->setUiScale(*next);
  return true;
}

}  // namespace pelorin::ui
