/*
 * Works out which appearance is in force and signals when it may have changed. An override decides
 * first, then the desktop object, then light. Colours are computed on read, so a signal is enough
 * to refresh the views.
 */
#include "Palette.h"

#include <QQmlEngine>

#include "DesktopAppearance.h"

namespace pelorin::ui {

Palette::Palette(DesktopAppearance* desktop, QObject* parent) : QObject(parent), desktop_(desktop) {
  if (desktop_) {
    connect(desktop_, &DesktopAppearance::appearanceChanged, this, [this] {
      // Under an override the desktop cannot alter appearance(), so its changes are not passed on.
      if (override_ == Override::FollowDesktop) emit appearanceChanged();
    });
  }
}

Palette& Palette::instance() {
  static auto* palette = new Palette(&DesktopAppearance::shared());
  return *palette;
}

Palette* Palette::create(QQmlEngine*, QJSEngine*) {
  Palette* palette = &instance();
  // Without this the QML engine could take ownership and delete the object that instance() keeps
  // returning.
  QQmlEngine::setObjectOwnership(palette, QQmlEngine::CppOwnership);
  return palette;
}

Appearance Palette::appearance() const {
  switch (override_) {
    case Override::Light: return Appearance::light;
    case Override::Dark: return Appearance::dark;
    case Override::FollowDesktop: break;
  }
  return desktop_ ? desktop_->appearance() : Appearance::light;
}

QList<QColor> Palette::bandColors() const {
  QList<QColor> colors;
  for (std::size_t i = 0; i < kBandColorCount; ++i) colors.append(bandColor(static_cast<int>(i)));
  return colors;
}

void Palette::setAppearanceOverride(Override value) {
  if (value == override_) return;
  // Read before the assignment: on a dark desktop, going from FollowDesktop to Dark changes no
  // colour and emits just appearanceOverrideChanged.
  const Appearance before = appearance();
  override_ = value;
  emit appearanceOverrideChanged();
  if (appearance() != before) emit appearanceChanged();
}

}  // namespace pelorin::ui
