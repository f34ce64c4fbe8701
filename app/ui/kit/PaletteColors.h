#pragma once
// The program's named colours: each a light and a dark sRGB value, chosen by
// the appearance at the moment a colour is drawn. This table is the only place
// the colours are written out; views and painted items ask for them by name.
#include <QColor>
#include <array>
#include <cstddef>

namespace pelorin::ui {

enum class Appearance { light, dark };

enum class PaletteName {
  paper,
  surface,
  sunken,
  ink,
  inkSoft,
  inkFaint,
  hairlineStrong,
  hairline,
  signal,
  signalWash,
  danger,
  led,
  chipBackground,
  chipInk,
  windowBackground,
};

struct Rgba {
  double r, g, b, a;
};

struct ColorPair {
  Rgba light;
  Rgba dark;
  QColor resolve(Appearance appearance) const;
};

inline constexpr std::size_t kBandColorCount = 10;

// The pair behind a name. `danger` is the very pair of `signal`, and
// `windowBackground` has the values of `paper`.
const ColorPair& colorPair(PaletteName name);
const std::array<ColorPair, kBandColorCount>& bandColorPairs();

QColor paletteColor(PaletteName name, Appearance appearance);
// Entry index mod 10, so callers with more items than colours wrap around.
QColor bandColor(int index, Appearance appearance);

}  // namespace pelorin::ui
