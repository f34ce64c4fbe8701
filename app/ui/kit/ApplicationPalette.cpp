/*
 * Maps the program's colours onto Qt's widget roles for one appearance, and reapplies the result
 * whenever the source palette reports a change. Translucent colours are flattened first, and the
 * bevel shades are then derived from the flattened ones.
 */
#include "ApplicationPalette.h"

#include <QGuiApplication>

#include "Palette.h"

namespace pelorin::ui {
namespace {

// A translucent ink laid over the paper: widget styles shade their bevels
// from these roles and expect them opaque.
QColor over(const QColor& top, const QColor& below) {
  // Plain alpha blend per channel: black at alpha 0.25 over white gives 0.75. The alpha of `below`
  // is ignored, so it has to be opaque already.
  const float a = top.alphaF();
  return QColor::fromRgbF(top.redF() * a + below.redF() * (1 - a), top.greenF() * a + below.greenF() * (1 - a),
                          top.blueF() * a + below.blueF() * (1 - a), 1);
}

}  // namespace

QPalette ApplicationPalette::forAppearance(Appearance appearance) {
  const auto c = [appearance](PaletteName name) { return paletteColor(name, appearance); };
  const QColor paper = c(PaletteName::windowBackground);
  const QColor surface = c(PaletteName::surface);
  const QColor ink = c(PaletteName::ink);
  const QColor faint = over(c(PaletteName::inkFaint), paper);
  QPalette p;
  p.setColor(QPalette::Window, paper);
  p.setColor(QPalette::WindowText, ink);
  p.setColor(QPalette::Base, surface);
  p.setColor(QPalette::AlternateBase, c(PaletteName::sunken));
  p.setColor(QPalette::Text, ink);
  p.setColor(QPalette::PlaceholderText, faint);
  p.setColor(QPalette::Button, surface);
  p.setColor(QPalette::ButtonText, ink);
  p.setColor(QPalette::BrightText, c(PaletteName::signal));
  p.setColor(QPalette::ToolTipBase, surface);
  p.setColor(QPalette::ToolTipText, ink);
  // Selection as the kit shows it: a filled chip.
  p.setColor(QPalette::Highlight, c(PaletteName::chipBackground));
  p.setColor(QPalette::HighlightedText, c(PaletteName::chipInk));
  p.setColor(QPalette::Link, c(PaletteName::signal));
  p.setColor(QPalette::LinkVisited, c(PaletteName::signal));
  const QColor line = over(c(PaletteName::hairlineStrong), paper);
  // darker(140) divides brightness by 1.4. Shadow is darkened again by 1.5, ending about 2.1 times
  // below the paper in dark and 1.95 times below the line in light.
  const QColor darker = appearance == Appearance::dark ? paper.darker(140) : line.darker(130);
  p.setColor(QPalette::Light, appearance == Appearance::dark ? over(c(PaletteName::hairline), surface) : surface);
  p.setColor(QPalette::Midlight, over(c(PaletteName::hairline), paper));
  p.setColor(QPalette::Mid, line);
  p.setColor(QPalette::Dark, darker);
  p.setColor(QPalette::Shadow, darker.darker(150));
  // The calls above without a group set every group, so the Disabled overrides must come after
  // them or they would be overwritten.
  for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    p.setColor(QPalette::Disabled, role, faint);
  p.setColor(QPalette::Disabled, QPalette::Highlight, over(c(PaletteName::inkSoft), paper));
  return p;
}

void ApplicationPalette::follow(Palette& palette) {
  const auto apply = [&palette] { QGuiApplication::setPalette(forAppearance(palette.appearance())); };
  apply();
  // With qApp as context, the application object must exist before this call. The connection ends
  // with either object, so the captured reference is not used after `palette` is gone.
  QObject::connect(&palette, &Palette::appearanceChanged, qApp, apply);
}

}  // namespace pelorin::ui
