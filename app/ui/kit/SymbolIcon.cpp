/*
 * Turns property changes on a QML item into repaints. A setter ignores an equal value, otherwise
 * stores it, emits its signal and calls update(); paint() later draws from the stored fields.
 */
#include "SymbolIcon.h"

#include <QPainter>
#include <QtDebug>
#include <cmath>

#include "SymbolDrawings.h"

namespace pelorin::ui {

SymbolIcon::SymbolIcon(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setAntialiasing(true);
  updateImplicitSize();
}

void SymbolIcon::setName(const QString& name) {
  if (name == name_) return;
  name_ = name;
  // An empty name means no symbol and gives no warning.
  if (!name_.isEmpty() && !hasSymbol(name_)) qWarning("SymbolIcon: no drawing for \"%s\"", qPrintable(name_));
  emit nameChanged();
  update();
}

void SymbolIcon::setColor(const QColor& color) {
  if (color == color_) return;
  color_ = color;
  emit colorChanged();
  update();
}

void SymbolIcon::setPointSize(double size) {
  if (size == pointSize_) return;
  pointSize_ = size;
  // Done before the signal, so handlers already see the new implicit size.
  updateImplicitSize();
  emit pointSizeChanged();
  update();
}

void SymbolIcon::setWeight(int weight) {
  if (weight == weight_) return;
  weight_ = weight;
  emit weightChanged();
  update();
}

bool SymbolIcon::known() const { return hasSymbol(name_); }

double SymbolIcon::strokeWidthFor(int weight) {
  // Thresholds are lower bounds tested from the heaviest down: 650 gives 2.3.
  if (weight >= 700) return 2.6;
  if (weight >= 600) return 2.3;
  if (weight >= 500) return 2.0;
  if (weight >= 400) return 1.8;
  return 1.4;
}

QStringList Symbols::names() const { return symbolNames(); }

bool Symbols::has(const QString& name) const { return hasSymbol(name); }

// A symbol beside text of size s is about as tall as that text's capitals
// plus ascender, so it takes a square of 1.2 s.
void SymbolIcon::updateImplicitSize() {
  // Rounded to whole units: the default 13 gives 15.6, so 16.
  const double side = std::round(pointSize_ * 1.2);
  setImplicitSize(side, side);
}

void SymbolIcon::paint(QPainter* painter) {
  const double side = std::min(width(), height());
  if (side <= 0 || name_.isEmpty()) return;
  painter->save();
  // Centres the largest square that fits: a 40 x 20 item gets side 20 and a shift of 10. Scaling
  // first would scale the shift too.
  painter->translate((width() - side) / 2, (height() - side) / 2);
  painter->scale(side / 24.0, side / 24.0);
  drawSymbol(*painter, name_, {color_, strokeWidthFor(weight_)});
  painter->restore();
}

}  // namespace pelorin::ui
