#pragma once
// Our own small vector drawings for the system-symbol names the views use.
// Each is drawn on a 24 x 24 grid; the caller scales the painter to the size
// it wants and sets the colour and the stroke weight.
#include <QColor>
#include <QPainter>
#include <QString>
#include <QStringList>

namespace pelorin::ui {

struct SymbolStyle {
  QColor color;
  double strokeWidth = 2.0;  // in grid units
};

// True when `name` has a drawing.
bool hasSymbol(const QString& name);
// Every name that has a drawing, sorted.
QStringList symbolNames();
// Draws `name` into the 24 x 24 grid of `painter`; returns false (drawing
// nothing) for an unknown name.
bool drawSymbol(QPainter& painter, const QString& name, const SymbolStyle& style);

}  // namespace pelorin::ui
