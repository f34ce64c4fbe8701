/*
 * Draws a vertical gain fader and turns mouse movement into requested gains. A drag does not
 * change gain_ itself: it emits gainRequested, and the knob moves once the owner calls setGain
 * with the result. Press, move and release share pressed_, pressAt_ and dragging_, and the gain
 * held at the start of the drag is the base for all its requests.
 */
#include "GraphicBandFader.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "Palette.h"

namespace pelorin::ui {

double graphicFaderDragGain(double startGain, double dy) {
  // 80 points cover the whole 48 dB and upward movement is negative: from 0, dy = -20 gives +12.
  const double gain = startGain + (dy / -80.0) * 48.0;
  // Lowered to 24, then raised to -24; NaN stops at the top like any overshoot.
  const double lowered = std::isnan(gain) ? 24.0 : std::min(gain, 24.0);
  return std::max(lowered, -24.0);
}

GraphicBandFader::GraphicBandFader(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setAcceptedMouseButtons(Qt::LeftButton);
  setImplicitSize(40, trackHeight_);
  // Colours are read from the palette while painting, so a new appearance needs a repaint. With
  // this as context the connection ends with the fader.
  connect(&Palette::instance(), &Palette::appearanceChanged, this, [this] { update(); });
}

void GraphicBandFader::setGain(double gain) {
  if (gain == gain_) return;
  gain_ = gain;
  emit gainChanged();
  update();
}

void GraphicBandFader::setColor(const QColor& color) {
  if (color == color_) return;
  color_ = color;
  emit colorChanged();
  update();
}

void GraphicBandFader::setTrackHeight(double height) {
  if (height == trackHeight_) return;
  trackHeight_ = height;
  // Layouts that size the fader by its implicit height follow the track.
  setImplicitHeight(height);
  emit trackHeightChanged();
  update();
}

void GraphicBandFader::setDragging(bool dragging) {
  if (dragging == dragging_) return;
  dragging_ = dragging;
  emit draggingChanged();
  update();
}

void GraphicBandFader::paint(QPainter* painter) {
  const Palette& palette = Palette::instance();
  const double w = width(), h = trackHeight_;
  const double cx = w / 2, cy = height() / 2;
  // Position on the track: 0 at -24 dB, 0.5 at 0 dB, 1 at +24 dB.
  const double u = (gain_ + 24.0) / 48.0;
  painter->setRenderHint(QPainter::Antialiasing, false);
  // Well, with its 1-point border.
  painter->fillRect(QRectF(cx - 2, cy - h / 2, 4, h), palette.sunken());
  painter->setPen(QPen(palette.hairline(), 1));
  // The pen is centred on its path, so half a point of inset keeps the border inside the well.
  painter->drawRect(QRectF(cx - 2, cy - h / 2, 4, h).adjusted(0.5, 0.5, -0.5, -0.5));
  // Zero tick.
  painter->fillRect(QRectF(cx - 7, cy - 0.5, 14, 1), palette.hairline());
  // Gain bar from the centre line to the gain.
  const double barHeight = std::abs(u - 0.5) * h;
  // At +12 dB with h = 80, u is 0.75: the bar is 20 high and centred at cy - 10, so it runs from
  // the zero line up to the knob's centre. Taking min and max makes the same formula hold below
  // zero.
  const double barCentre = cy + h / 2 - ((std::min(u, 0.5) + std::max(u, 0.5)) / 2) * h;
  painter->fillRect(QRectF(cx - 2, barCentre - barHeight / 2, 4, barHeight), color_);
  // Knob, with a line in the band's colour through its middle.
  const double knobY = cy + h / 2 - u * h;
  const double kw = knobWidth();
  painter->fillRect(QRectF(cx - kw / 2, knobY - 6, kw, 12), palette.chipBackground());
  painter->fillRect(QRectF(cx - kw / 2, knobY - 1, kw, 2), color_);
}

void GraphicBandFader::mousePressEvent(QMouseEvent* event) {
  pressed_ = true;
  pressAt_ = event->position();
  event->accept();
}

void GraphicBandFader::mouseMoveEvent(QMouseEvent* event) {
  if (!pressed_) return;
  // Measured from the press, not the previous move, so requests do not add up rounding errors, and
  // a pointer that overshot gets its effect back as soon as it returns into range.
  const QPointF moved = event->position() - pressAt_;
  if (!dragging_) {
    // The drag starts after 1 point of movement.
    if (std::hypot(moved.x(), moved.y()) < 1.0) return;
    dragStartGain_ = gain_;
    // Keeps an ancestor such as a Flickable from taking over the mouse during the drag.
    setKeepMouseGrab(true);
    setDragging(true);
  }
  emit gainRequested(graphicFaderDragGain(dragStartGain_, moved.y()));
}

void GraphicBandFader::mouseReleaseEvent(QMouseEvent*) {
  pressed_ = false;
  setKeepMouseGrab(false);
  // Does nothing after a plain click, which never began a drag.
  setDragging(false);
}

void GraphicBandFader::mouseDoubleClickEvent(QMouseEvent* event) {
  event->accept();
  emit gainRequested(0.0);
}

}  // namespace pelorin::ui
