/*
 * Holds the look and data of one waveform and redraws it on demand. A setter stores a changed
 * value, emits its signal and requests a repaint with update(); paint() later draws from the
 * stored members alone.
 */
#include "StemWaveform.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace pelorin::ui::stems {

StemWaveform::StemWaveform(QQuickItem* parent) : QQuickPaintedItem(parent) { setAntialiasing(true); }

void StemWaveform::setPeaks(const QList<float>& peaks) {
  // An equal list ends here, so setting it again costs neither a signal nor a repaint.
  if (peaks_ == peaks) return;
  peaks_ = peaks;
  emit peaksChanged();
  update();
}

void StemWaveform::setColor(const QColor& color) {
  if (color_ == color) return;
  color_ = color;
  emit appearanceChanged();
  update();
}

void StemWaveform::setPositionColor(const QColor& color) {
  if (positionColor_ == color) return;
  positionColor_ = color;
  emit appearanceChanged();
  update();
}

void StemWaveform::setMuted(bool muted) {
  if (muted_ == muted) return;
  muted_ = muted;
  emit appearanceChanged();
  update();
}

void StemWaveform::setPosition(double position) {
  if (position_ == position) return;
  position_ = position;
  emit positionChanged();
  update();
}

void StemWaveform::paint(QPainter* painter) {
  const auto n = peaks_.size();
  // Without peaks there is nothing to place the position against either.
  if (n == 0) return;
  const double w = width();
  const double h = height();
  QColor stroke = color_;
  // Replaces any alpha the colour came with, on a copy, so color() still returns what was set.
  stroke.setAlphaF(muted_ ? 0.3f : 0.9f);
  const double step = w / static_cast<double>(n);
  QPainterPath path;
  for (qsizetype i = 0; i < n; ++i) {
    // Half a step centres each stroke in its slot: 100 peaks over 400 px put the first at x = 2.
    const double x = static_cast<double>(i) * step + step / 2;
    // A silent stretch still shows a short stroke.
    const double length = std::max(0.5, static_cast<double>(peaks_[i]) * h);
    path.moveTo(x, h / 2 - length / 2);
    path.lineTo(x, h / 2 + length / 2);
  }
  painter->strokePath(path, QPen(stroke, 0.8));
  // Drawn last, so the rule lies over the strokes.
  const double x = position_ * w;
  painter->setPen(QPen(positionColor_, 1));
  painter->drawLine(QPointF(x, 0), QPointF(x, h));
}

}  // namespace pelorin::ui::stems
