#pragma once
// Follows the desktop's light/dark preference: the XDG desktop portal's
// "org.freedesktop.appearance" "color-scheme" setting on the session bus
// (1 = prefer dark), read once at start and then on every SettingChanged
// signal. With no bus or no portal the appearance stays light.
#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>

#include "PaletteColors.h"

namespace pelorin::ui {

class DesktopAppearance : public QObject {
  Q_OBJECT

 public:
  explicit DesktopAppearance(QDBusConnection bus, QObject* parent = nullptr);

  // The process-wide watcher on the session bus, created on first use.
  static DesktopAppearance& shared();

  Appearance appearance() const { return appearance_; }

  // Maps a portal "color-scheme" value to an appearance: only 1 is dark.
  static Appearance fromColorScheme(const QVariant& value);

 signals:
  void appearanceChanged();

 private slots:
  void onSettingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value);

 private:
  void readInitial();
  void apply(Appearance appearance);

  QDBusConnection bus_;
  Appearance appearance_ = Appearance::light;
  bool changedSinceStart_ = false;
};

}  // namespace pelorin::ui
