// Every system-symbol name that a view of the program uses has a drawing that
// puts ink on the canvas; unknown names draw nothing.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "SymbolDrawings.h"

namespace pelorin::ui {
namespace {

// The names the views use: main window, control panel, onboarding, effect
// panels, stem studio, recording and the editor.
const char* const kUsedNames[] = {
    "airpodsmax", "arrow.clockwise", "arrow.counterclockwise", "arrow.down.right.and.arrow.up.left",
    "arrow.left.arrow.right", "arrow.right", "arrow.triangle.2.circlepath", "arrow.up.forward.app",
    "arrow.up.left.and.arrow.down.right", "checkmark", "checkmark.circle.fill", "chevron.down", "chevron.left",
    "chevron.up.chevron.down", "circle.fill", "display", "doc.on.doc", "exclamationmark.circle.fill",
    "exclamationmark.triangle", "exclamationmark.triangle.fill", "film", "folder", "gear", "gearshape",
    "lock.shield", "menubar.arrow.up.rectangle", "mic.fill", "minus", "pause.fill", "photo.badge.plus",
    "photo.on.rectangle.angled", "play.fill", "plus", "power", "record.circle", "rectangle.on.rectangle.slash",
    "scissors", "slider.horizontal.3", "speaker.slash", "speaker.slash.fill", "speaker.wave.2.fill",
    "speaker.wave.3", "square.and.arrow.down", "square.and.arrow.down.on.square", "square.and.arrow.up",
    "square.and.arrow.up.on.square", "stop.fill", "trash", "tray", "waveform", "waveform.circle.fill",
    "waveform.path", "waveform.path.ecg", "xmark", "xmark.circle.fill",
};

// Draws the symbol in black on a clear 48 by 48 image and counts the pixels that are more than
// half opaque, so faint smoothed edges do not count. The result of drawSymbol goes out through
// drawn.
int inkedPixels(const QString& name, bool* drawn) {
  QImage image(48, 48, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds uninitialised memory, so without this fill stray pixels could be counted as
  // ink.
  image.fill(Qt::transparent);
  QPainter painter(&image);
  // Two pixels a unit, which leaves the symbol a canvas of 24 by 24 units.
  painter.scale(2, 2);
  *drawn = drawSymbol(painter, name, {Qt::black, 2.0});
  // Painting has to be finished before the pixels are read.
  painter.end();
  int count = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) count += qAlpha(image.pixel(x, y)) > 128;
  return count;
}

TEST(SymbolDrawings, EveryUsedNameDraws) {
  for (const char* name : kUsedNames) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(hasSymbol(name));
    bool drawn = false;
    EXPECT_GT(inkedPixels(name, &drawn), 20);
    EXPECT_TRUE(drawn);
  }
  // Each listed name is known by now, so equal counts mean that no further symbol exists. A new
  // drawing needs its name added to kUsedNames.
  EXPECT_EQ(symbolNames().size(), static_cast<qsizetype>(std::size(kUsedNames)));
}

TEST(SymbolDrawings, UnknownNameDrawsNothing) {
  // Starts as true so that the false expected below has to come from drawSymbol.
  bool drawn = true;
  EXPECT_EQ(inkedPixels("no.such.symbol", &drawn), 0);
  EXPECT_FALSE(drawn);
  EXPECT_FALSE(hasSymbol(""));
}

}  // namespace
}  // namespace pelorin::ui
