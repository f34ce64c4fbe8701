#pragma once
// The control panel's small rules, kept apart from the views so they can be
// checked alone: the block bar's drag rule, the readout texts (volume, limit,
// balance, microphone gain), the meter clamp, the preset menu's label and
// the test for outputs that offer their own headphone settings.
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace pelorin::ui::sidebar {

// The master volume's range: 0 … 1.5 (150 %).
inline constexpr double kVolumeRange = 1.5;

// The volume a drag on the block bar sets: `x` in the bar's coordinates over
// `barWidth` (never below 1) maps the bar onto 0 … 1.5, never above `maxVolume`.
double dragVolume(double x, double barWidth, double maxVolume);
// The whole percentage of a volume, truncated toward zero: 1.2 gives "120".
QString percentText(double volume);
// The limit readout: the truncated percentage, a space and "%".
QString limitText(double maxVolume);
// "Centro · 0.0" near the centre, else the side and the distance: "R · 0.5".
QString balanceText(double balance);
// The microphone gain: "80 %" for 0.8.
QString gainText(double micVolume);
// A peak clamped to 0 … 1; not a number counts as 0.
double meterLevel(double peak);
// The preset's name at `index`, or "Personalizado" outside the list.
QString presetLabel(const QStringList& names, int index);
// Whether the selected output (0 = none) is a headset with its own settings
// page: its name holds "airpods" in any letter case.
bool offersHeadphoneSettings(quint32 deviceID, const QString& deviceName);

// The same rules for the views.
class SidebarRules : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using QObject::QObject;
  Q_INVOKABLE double dragVolume(double x, double barWidth, double maxVolume) const {
    return sidebar::dragVolume(x, barWidth, maxVolume);
  }
  Q_INVOKABLE QString percentText(double volume) const { return sidebar::percentText(volume); }
  Q_INVOKABLE QString limitText(double maxVolume) const { return sidebar::limitText(maxVolume); }
  Q_INVOKABLE QString balanceText(double balance) const { return sidebar::balanceText(balance); }
  Q_INVOKABLE QString gainText(double micVolume) const { return sidebar::gainText(micVolume); }
  Q_INVOKABLE double meterLevel(double peak) const { return sidebar::meterLevel(peak); }
  Q_INVOKABLE bool offersHeadphoneSettings(quint32 deviceID, const QString& deviceName) const {
    return sidebar::offersHeadphoneSettings(deviceID, deviceName);
  }
};

}  // namespace pelorin::ui::sidebar
