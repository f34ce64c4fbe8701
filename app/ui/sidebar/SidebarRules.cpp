/*
 * Pure conversions from volume, balance, peak and preset values to the numbers and texts the
 * control panel shows; they share no state and may be called in any order.
 */
#include "SidebarRules.h"

#include <algorithm>
#include <cmath>

#include "NumberFormat.h"

namespace pelorin::ui::sidebar {

double dragVolume(double x, double barWidth, double maxVolume) {
  const double w = std::max(barWidth, 1.0);
  const double position = x / w;
  // A drag at or past the right end yields exactly 1.5; inside, 150 on a 200 wide bar gives 0.75 *
  // 1.5 = 1.125, before the cap below.
  const double v = position >= 1 ? kVolumeRange : std::max(position, 0.0) * kVolumeRange;
  return std::min(maxVolume, v);
}

QString percentText(double volume) { return QString::fromStdString(formatNumber("%lld", volume * 100)); }

QString limitText(double maxVolume) { return percentText(maxVolume) + QStringLiteral(" %"); }

QString balanceText(double balance) {
  // Without this band a balance of -0.01 would read "L · 0.0".
  if (std::abs(balance) < 0.02) return QStringLiteral("Centro · 0.0");
  const QString side = balance < 0 ? QStringLiteral("L") : QStringLiteral("R");
  return side + QStringLiteral(" · ") + QString::fromStdString(formatNumber("%.1f", std::abs(balance)));
}

QString gainText(double micVolume) { return QString::fromStdString(formatNumber("%.0f %%", micVolume * 100)); }

// std::clamp would let not-a-number through, so it is caught first.
double meterLevel(double peak) { return std::isnan(peak) ? 0.0 : std::clamp(peak, 0.0, 1.0); }

QString presetLabel(const QStringList& names, int index) {
  if (index >= 0 && index < names.size()) return names.at(index);
  return QStringLiteral("Personalizado");
}

bool offersHeadphoneSettings(quint32 deviceID, const QString& deviceName) {
  return deviceID != 0 && deviceName.toLower().contains(QStringLiteral("airpods"));
}

}  // namespace pelorin::ui::sidebar
