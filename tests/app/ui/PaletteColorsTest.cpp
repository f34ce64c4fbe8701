// The palette table over the appearances, and the named relations between
// its entries.
#include <gtest/gtest.h>

#include "Palette.h"
#include "PaletteColors.h"

namespace pelorin::ui {
namespace {

// One palette name with its components in each appearance, every component on a scale from 0 to 1.
struct Expected {
  PaletteName name;
  Rgba light;
  Rgba dark;
};

// Several rows share components and must change together: inkSoft, inkFaint and both hairlines are
// ink at a lower alpha, signalWash is signal at a lower alpha, chipBackground equals ink, and
// chipInk and windowBackground equal paper. A palette name without a row here is not checked by
// the table test.
const Expected kTable[] = {
    {PaletteName::paper, {0.949, 0.937, 0.906, 1}, {0.102, 0.098, 0.086, 1}},
    {PaletteName::surface, {0.965, 0.957, 0.933, 1}, {0.129, 0.125, 0.110, 1}},
    {PaletteName::sunken, {0.922, 0.906, 0.867, 1}, {0.165, 0.161, 0.141, 1}},
    {PaletteName::ink, {0.106, 0.098, 0.078, 1}, {0.933, 0.918, 0.878, 1}},
    {PaletteName::inkSoft, {0.106, 0.098, 0.078, 0.62}, {0.933, 0.918, 0.878, 0.60}},
    {PaletteName::inkFaint, {0.106, 0.098, 0.078, 0.40}, {0.933, 0.918, 0.878, 0.38}},
    {PaletteName::hairlineStrong, {0.106, 0.098, 0.078, 0.22}, {0.933, 0.918, 0.878, 0.20}},
    {PaletteName::hairline, {0.106, 0.098, 0.078, 0.13}, {0.933, 0.918, 0.878, 0.12}},
    {PaletteName::signal, {0.831, 0.231, 0.165, 1}, {0.898, 0.318, 0.243, 1}},
    {PaletteName::signalWash, {0.831, 0.231, 0.165, 0.14}, {0.898, 0.318, 0.243, 0.18}},
    {PaletteName::danger, {0.831, 0.231, 0.165, 1}, {0.898, 0.318, 0.243, 1}},
    {PaletteName::led, {0.118, 0.541, 0.286, 1}, {0.302, 0.780, 0.447, 1}},
    {PaletteName::chipBackground, {0.106, 0.098, 0.078, 1}, {0.933, 0.918, 0.878, 1}},
    {PaletteName::chipInk, {0.949, 0.937, 0.906, 1}, {0.102, 0.098, 0.086, 1}},
    {PaletteName::windowBackground, {0.949, 0.937, 0.906, 1}, {0.102, 0.098, 0.086, 1}},
};

// Sixteen bits give steps of about 0.000015, so rounding stays well inside the 0.0001 tolerance,
// while a change of 0.001, the last digit the tables use, still fails. The trace adds the
// appearance to the row or index the caller has already named.
void expectComponents(const QColor& color, const Rgba& want, const char* what) {
  SCOPED_TRACE(what);
  EXPECT_NEAR(color.redF(), want.r, 1e-4);  // QColor keeps 16 bits a channel
  EXPECT_NEAR(color.greenF(), want.g, 1e-4);  // QColor keeps 16 bits a channel
  EXPECT_NEAR(color.blueF(), want.b, 1e-4);  // QColor keeps 16 bits a channel
  EXPECT_NEAR(color.alphaF(), want.a, 1e-4);  // QColor keeps 16 bits a channel
}

TEST(PaletteColors, EveryNameResolvesToItsLightAndDarkComponents) {
  for (const Expected& row : kTable) {
    // The trace shows the number of the enum value, as the scoped enum does not convert to one by
    // itself.
    SCOPED_TRACE(static_cast<int>(row.name));
    expectComponents(paletteColor(row.name, Appearance::light), row.light, "light");
    expectComponents(paletteColor(row.name, Appearance::dark), row.dark, "dark");
  }
}

TEST(PaletteColors, NamedRelations) {
  for (Appearance a : {Appearance::light, Appearance::dark}) {
    EXPECT_EQ(paletteColor(PaletteName::danger, a), paletteColor(PaletteName::signal, a));
    EXPECT_EQ(paletteColor(PaletteName::windowBackground, a), paletteColor(PaletteName::paper, a));
    EXPECT_EQ(bandColor(0, a), paletteColor(PaletteName::signal, a));
    EXPECT_EQ(bandColor(4, a), paletteColor(PaletteName::led, a));
    // Band indexes wrap in both directions: 10 comes back to 0, and -1 goes to 9. A bare % in C++
    // would leave -1 negative, so the lookup has to treat negative indexes with care.
    EXPECT_EQ(bandColor(10, a), bandColor(0, a));
    EXPECT_EQ(bandColor(-1, a), bandColor(9, a));
  }
  // Compares addresses, not colours: danger must be the very same entry as signal, so that one
  // edit changes both. An equal copy would fail.
  EXPECT_EQ(&colorPair(PaletteName::danger), &colorPair(PaletteName::signal));
  EXPECT_NEAR(paletteColor(PaletteName::inkSoft, Appearance::light).alphaF(), 0.62, 1e-4);  // QColor keeps 16 bits a channel
  EXPECT_NEAR(paletteColor(PaletteName::inkSoft, Appearance::dark).alphaF(), 0.60, 1e-4);  // QColor keeps 16 bits a channel
}

TEST(PaletteColors, BandColorsHaveTenOpaqueEntriesInOrder) {
  // Entry 0 repeats signal and entry 4 repeats led, in this list and the dark one, as
  // NamedRelations demands. Changing either palette colour means changing these entries and the
  // rows of kTable.
  const Rgba light[] = {{0.831, 0.231, 0.165, 1}, {0.769, 0.427, 0.114, 1}, {0.663, 0.529, 0.086, 1},
                        {0.353, 0.545, 0.161, 1}, {0.118, 0.541, 0.286, 1}, {0.098, 0.510, 0.510, 1},
                        {0.129, 0.443, 0.671, 1}, {0.310, 0.353, 0.671, 1}, {0.518, 0.310, 0.612, 1},
                        {0.671, 0.243, 0.398, 1}};
  const Rgba dark[] = {{0.898, 0.318, 0.243, 1}, {0.878, 0.541, 0.220, 1}, {0.796, 0.671, 0.204, 1},
                       {0.494, 0.702, 0.290, 1}, {0.302, 0.780, 0.447, 1}, {0.243, 0.686, 0.686, 1},
                       {0.322, 0.612, 0.839, 1}, {0.478, 0.522, 0.839, 1}, {0.686, 0.478, 0.780, 1},
                       {0.827, 0.400, 0.557, 1}};
  // The count is checked on its own because bandColor wraps its index, so reading colours by index
  // cannot show where the table ends.
  ASSERT_EQ(bandColorPairs().size(), 10u);
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    expectComponents(bandColor(i, Appearance::light), light[i], "light");
    expectComponents(bandColor(i, Appearance::dark), dark[i], "dark");
  }
}

// The palette object: the desktop's appearance unless overridden; with no
// desktop (no portal), light.
TEST(PaletteObject, OverrideAndFallback) {
  Palette palette(nullptr);
  EXPECT_FALSE(palette.dark());
  EXPECT_EQ(palette.paper(), paletteColor(PaletteName::paper, Appearance::light));
  int changes = 0;
  // Connected after construction, so only changes made by the override calls are counted.
  QObject::connect(&palette, &Palette::appearanceChanged, [&] { ++changes; });
  palette.setAppearanceOverride(Palette::Override::Dark);
  EXPECT_TRUE(palette.dark());
  EXPECT_EQ(palette.paper(), paletteColor(PaletteName::paper, Appearance::dark));
  EXPECT_EQ(palette.bandColors().size(), 10);
  EXPECT_EQ(changes, 1);
  palette.setAppearanceOverride(Palette::Override::Light);
  // The signal follows the resulting appearance, not the override setting. Dark and then Light
  // make two changes; FollowDesktop resolves to light again, so the count stays at 2.
  palette.setAppearanceOverride(Palette::Override::FollowDesktop);  // still light: no change
  EXPECT_EQ(changes, 2);
}

}  // namespace
}  // namespace pelorin::ui
