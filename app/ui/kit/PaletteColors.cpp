/*
 * Holds the colour values and turns a name or a band index, plus an appearance, into a QColor.
 * Names go through colorPair and bands through a wrapped index; both end in ColorPair::resolve,
 * which picks the light or dark half. The tables have static storage, so the references handed out
 * stay valid.
 */
#include "PaletteColors.h"

namespace pelorin::ui {
namespace {

// Components are fractions of 1, as fromRgbF expects. These base colours are shared: changing
// kInkLight also shifts the soft and faint inks, both hairlines and the chip background.
constexpr Rgba kInkLight{0.106, 0.098, 0.078, 1};
constexpr Rgba kInkDark{0.933, 0.918, 0.878, 1};
constexpr Rgba kPaperLight{0.949, 0.937, 0.906, 1};
constexpr Rgba kPaperDark{0.102, 0.098, 0.086, 1};
constexpr Rgba kSignalLight{0.831, 0.231, 0.165, 1};
constexpr Rgba kSignalDark{0.898, 0.318, 0.243, 1};
constexpr Rgba kLedLight{0.118, 0.541, 0.286, 1};
constexpr Rgba kLedDark{0.302, 0.780, 0.447, 1};

// Keeps the hue and replaces the opacity, so the derived colours blend with whatever they are
// drawn on.
constexpr Rgba withAlpha(Rgba c, double a) { return {c.r, c.g, c.b, a}; }

const ColorPair kPaper{kPaperLight, kPaperDark};
const ColorPair kSurface{{0.965, 0.957, 0.933, 1}, {0.129, 0.125, 0.110, 1}};
const ColorPair kSunken{{0.922, 0.906, 0.867, 1}, {0.165, 0.161, 0.141, 1}};
const ColorPair kInk{kInkLight, kInkDark};
const ColorPair kInkSoft{withAlpha(kInkLight, 0.62), withAlpha(kInkDark, 0.60)};
const ColorPair kInkFaint{withAlpha(kInkLight, 0.40), withAlpha(kInkDark, 0.38)};
const ColorPair kHairlineStrong{withAlpha(kInkLight, 0.22), withAlpha(kInkDark, 0.20)};
const ColorPair kHairline{withAlpha(kInkLight, 0.13), withAlpha(kInkDark, 0.12)};
const ColorPair kSignal{kSignalLight, kSignalDark};
const ColorPair kSignalWash{withAlpha(kSignalLight, 0.14), withAlpha(kSignalDark, 0.18)};
const ColorPair kLed{kLedLight, kLedDark};
// Chips swap ink and paper, so in the dark appearance they become light with dark text.
const ColorPair kChipBackground{kInkLight, kInkDark};
const ColorPair kChipInk{kPaperLight, kPaperDark};
const ColorPair kWindowBackground{kPaperLight, kPaperDark};

// Position is the band index. Entries 0 and 4 reuse the signal and led colours and follow any
// change to them.
const std::array<ColorPair, kBandColorCount> kBands{{
    {kSignalLight, kSignalDark},
    {{0.769, 0.427, 0.114, 1}, {0.878, 0.541, 0.220, 1}},
    {{0.663, 0.529, 0.086, 1}, {0.796, 0.671, 0.204, 1}},
    {{0.353, 0.545, 0.161, 1}, {0.494, 0.702, 0.290, 1}},
    {kLedLight, kLedDark},
    {{0.098, 0.510, 0.510, 1}, {0.243, 0.686, 0.686, 1}},
    {{0.129, 0.443, 0.671, 1}, {0.322, 0.612, 0.839, 1}},
    {{0.310, 0.353, 0.671, 1}, {0.478, 0.522, 0.839, 1}},
    {{0.518, 0.310, 0.612, 1}, {0.686, 0.478, 0.780, 1}},
    {{0.671, 0.243, 0.398, 1}, {0.827, 0.400, 0.557, 1}},
}};

}  // namespace

QColor ColorPair::resolve(Appearance appearance) const {
  const Rgba& c = appearance == Appearance::dark ? dark : light;
  return QColor::fromRgbF(float(c.r), float(c.g), float(c.b), float(c.a));
}

const ColorPair& colorPair(PaletteName name) {
  switch (name) {
    case PaletteName::paper: return kPaper;
    case PaletteName::surface: return kSurface;
    case PaletteName::sunken: return kSunken;
    case PaletteName::ink: return kInk;
    case PaletteName::inkSoft: return kInkSoft;
    case PaletteName::inkFaint: return kInkFaint;
    case PaletteName::hairlineStrong: return kHairlineStrong;
    case PaletteName::hairline: return kHairline;
    case PaletteName::signal: return kSignal;
    case PaletteName::signalWash: return kSignalWash;
    case PaletteName::danger: return kSignal;
    case PaletteName::led: return kLed;
    case PaletteName::chipBackground: return kChipBackground;
    case PaletteName::chipInk: return kChipInk;
    case PaletteName::windowBackground: return kWindowBackground;
  }
  // Reached only for a value outside the enumerators. With no default case, compilers can warn
  // when a new name is not handled.
  return kInk;
}

const std::array<ColorPair, kBandColorCount>& bandColorPairs() { return kBands; }

QColor paletteColor(PaletteName name, Appearance appearance) { return colorPair(name).resolve(appearance); }

QColor bandColor(int index, Appearance appearance) {
  const int n = static_cast<int>(kBandColorCount);
  // The remainder in C++ takes the sign of index, so n is added and the result reduced again: -1
  // gives -1, then 9, then 9; 23 gives 3, then 13, then 3.
  return kBands[static_cast<std::size_t>(((index % n) + n) % n)].resolve(appearance);
}

}  // namespace pelorin::ui
