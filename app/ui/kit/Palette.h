/*
 * Offers colours to QML as properties with no stored values: a getter passes its name and the
 * current appearance() to the colour table on every read. One signal, appearanceChanged, announces
 * the colour properties together with dark, so a single emit makes bindings read them again. The
 * state kept here is the override and a pointer to the desktop object, and appearance() combines
 * the two.
 */
#pragma once
// The palette as views see it: every named colour resolved for the current
// appearance, re-resolved (and notified) whenever the appearance changes, so
// views re-colour at once without reloading. The appearance follows the
// desktop unless a test or the gallery overrides it.
#include <QColor>
#include <QList>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include "PaletteColors.h"

class QQmlEngine;
class QJSEngine;

namespace pelorin::ui {

class DesktopAppearance;

// The constructor has no default for desktop, so the QML engine cannot build this type by itself
// and gets the object from create().
class Palette : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(bool dark READ dark NOTIFY appearanceChanged)
  Q_PROPERTY(Override appearanceOverride READ appearanceOverride WRITE setAppearanceOverride NOTIFY
                 appearanceOverrideChanged)
  Q_PROPERTY(QList<QColor> bandColors READ bandColors NOTIFY appearanceChanged)
  Q_PROPERTY(QColor paper READ paper NOTIFY appearanceChanged)
  Q_PROPERTY(QColor surface READ surface NOTIFY appearanceChanged)
  Q_PROPERTY(QColor sunken READ sunken NOTIFY appearanceChanged)
  Q_PROPERTY(QColor ink READ ink NOTIFY appearanceChanged)
  Q_PROPERTY(QColor inkSoft READ inkSoft NOTIFY appearanceChanged)
  Q_PROPERTY(QColor inkFaint READ inkFaint NOTIFY appearanceChanged)
  Q_PROPERTY(QColor hairlineStrong READ hairlineStrong NOTIFY appearanceChanged)
  Q_PROPERTY(QColor hairline READ hairline NOTIFY appearanceChanged)
  Q_PROPERTY(QColor signal READ signal NOTIFY appearanceChanged)
  Q_PROPERTY(QColor signalWash READ signalWash NOTIFY appearanceChanged)
  Q_PROPERTY(QColor danger READ danger NOTIFY appearanceChanged)
  Q_PROPERTY(QColor led READ led NOTIFY appearanceChanged)
  Q_PROPERTY(QColor chipBackground READ chipBackground NOTIFY appearanceChanged)
  Q_PROPERTY(QColor chipInk READ chipInk NOTIFY appearanceChanged)
  Q_PROPERTY(QColor windowBackground READ windowBackground NOTIFY appearanceChanged)

 public:
  // FollowDesktop defers to the desktop object; the other two values ignore it.
  enum class Override { FollowDesktop, Light, Dark };
  Q_ENUM(Override)

  explicit Palette(DesktopAppearance* desktop, QObject* parent = nullptr);

  // The process-wide palette that QML and painted items share; it follows
  // DesktopAppearance::shared().
  static Palette& instance();
  // Hands the engine the same object as instance(), so an override set from QML also applies to
  // C++ painting.
  static Palette* create(QQmlEngine*, QJSEngine*);

  Appearance appearance() const;
  bool dark() const { return appearance() == Appearance::dark; }
  QColor color(PaletteName name) const { return paletteColor(name, appearance()); }
  // Builds a new list on each call, in band index order.
  QList<QColor> bandColors() const;
  QColor paper() const { return color(PaletteName::paper); }
  QColor surface() const { return color(PaletteName::surface); }
  QColor sunken() const { return color(PaletteName::sunken); }
  QColor ink() const { return color(PaletteName::ink); }
  QColor inkSoft() const { return color(PaletteName::inkSoft); }
  QColor inkFaint() const { return color(PaletteName::inkFaint); }
  QColor hairlineStrong() const { return color(PaletteName::hairlineStrong); }
  QColor hairline() const { return color(PaletteName::hairline); }
  QColor signal() const { return color(PaletteName::signal); }
  QColor signalWash() const { return color(PaletteName::signalWash); }
  QColor danger() const { return color(PaletteName::danger); }
  QColor led() const { return color(PaletteName::led); }
  QColor chipBackground() const { return color(PaletteName::chipBackground); }
  QColor chipInk() const { return color(PaletteName::chipInk); }
  QColor windowBackground() const { return color(PaletteName::windowBackground); }
  // The ui:: prefix is needed, because a plain bandColor would find this one-argument member and
  // not the free function. Being a call and not a property, it gives a QML binding nothing to be
  // notified by; bandColors does.
  Q_INVOKABLE QColor bandColor(int index) const { return ui::bandColor(index, appearance()); }

  Override appearanceOverride() const { return override_; }
  void setAppearanceOverride(Override value);

 signals:
  void appearanceChanged();
  void appearanceOverrideChanged();

 private:
  // Not owned. It may be null, which reads as light; otherwise it must outlive the palette, since
  // appearance() calls it on every read.
  DesktopAppearance* desktop_;
  Override override_ = Override::FollowDesktop;
};

}  // namespace pelorin::ui
