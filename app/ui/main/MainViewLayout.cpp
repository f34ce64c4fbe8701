/*
 * Pure functions behind the main view's modes, sidebar and zoom; none of them keeps state. Stored,
 * dragged and shown widths go through one limiter in the floating window, with the room worked out
 * from the view's width. Values that are not finite are replaced or limited on the way, so NaN
 * does not reach the layout.
 */
#include "MainViewLayout.h"

#include <algorithm>
#include <cmath>

namespace pelorin::ui {

QString eqModeText(EQMode mode) {
  switch (mode) {
    case EQMode::basic: return QStringLiteral("Básico");
    case EQMode::advanced: return QStringLiteral("Avanzado");
    case EQMode::expert: return QStringLiteral("Experto");
  }
  // Reached only by a value outside the three enumerators; the empty text matches no mode.
  return {};
}

std::optional<EQMode> eqModeFromText(const QString& text) {
  for (EQMode mode : {EQMode::basic, EQMode::advanced, EQMode::expert}) {
    // Comparing with eqModeText keeps both directions in step when a text changes.
    if (text == eqModeText(mode)) return mode;
  }
  return std::nullopt;
}

QVariantList MainViewLayout::modeOptions() {
  QVariantList options;
  for (EQMode mode : {EQMode::basic, EQMode::advanced, EQMode::expert}) {
    options.append(QVariantMap{{"value", eqModeText(mode)}, {"label", eqModeText(mode)}});
  }
  return options;
}

namespace {
// At most 520 and at most `room`, then at least 220.
double limitedSidebarWidth(double width, double room) {
  // Tested first because comparisons with NaN are false, which would make the result of min and
  // max depend on argument order.
  if (std::isnan(width)) return kMinSidebarWidth;
  const double most = std::isnan(room) ? kMaxSidebarWidth : std::min(kMaxSidebarWidth, room);
  // The minimum is applied last so that it wins over a small room: width 300 in room 150 gives
  // 220, not 150.
  return std::max(std::min(width, most), kMinSidebarWidth);
}
}  // namespace

double shownSidebarWidth(bool floatingWindow, double stored, double room) {
  if (!floatingWindow) return kPopoverSidebarWidth;
  return limitedSidebarWidth(stored, room);
}

double sidebarRoom(bool floatingWindow, double viewWidth) {
  if (!std::isfinite(viewWidth)) return kMaxSidebarWidth;
  // A floating view 860 wide leaves 860 - 8 - 572 = 280. The result can be below 220 or negative;
  // limitedSidebarWidth raises it.
  return viewWidth - dividerStripWidth(floatingWindow) - kMainColumnMinimum;
}

double dividerStripWidth(bool floatingWindow) { return floatingWindow ? 8 : 1; }

double sidebarDragBase(double stored) { return std::isfinite(stored) ? stored : kMinSidebarWidth; }

double draggedSidebarWidth(double base, double translation, double room) {
  // Base 280 moved by -100 gives 180, shown as 220.
  return limitedSidebarWidth(base + translation, room);
}

double drawnUiScale(double stored) { return std::isfinite(stored) && stored > 0 ? stored : 1.0; }

std::optional<double> zoomedUiScale(double stored, const QString& characters) {
  const double current = drawnUiScale(stored);
  // At the limit a value still comes back (1.6 stays 1.6), so the caller treats the key as
  // handled.
  if (characters == QLatin1String("+") || characters == QLatin1String("=")) return std::min(current + 0.1, 1.6);
  if (characters == QLatin1String("-")) return std::max(current - 0.1, 0.8);
  if (characters == QLatin1String("0")) return 1.0;
  return std::nullopt;
}

}  // namespace pelorin::ui
