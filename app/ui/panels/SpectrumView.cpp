/*
 * Paints the spectrum in layers: background, grid, curve, labels and finally the border, so later
 * layers cover earlier ones. Setters only store a value, announce it and schedule a repaint;
 * colours and magnitudes are read afresh during painting. Grid, labels and curve all go through
 * the same geometry functions with the same axis and size, which keeps them aligned. Without an
 * analyser the grid and labels still appear.
 */
#include "SpectrumView.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>

#include "KitFonts.h"
#include "NumberFormat.h"
#include "Palette.h"
#include "SpectrumAnalyzer.h"

namespace pelorin::ui {

SpectrumView::SpectrumView(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setAntialiasing(true);
  setClip(true);
  // Colours are fetched on each paint, so a repaint is all an appearance change needs. Passing
  // this as context ends the connection with the view.
  connect(&Palette::instance(), &Palette::appearanceChanged, this, [this] { update(); });
}

QObject* SpectrumView::analyzer() const { return analyzer_; }

void SpectrumView::setAnalyzer(QObject* analyzer) {
  // An object of another type casts to null and is treated as clearing the analyser.
  auto* typed = qobject_cast<audio::SpectrumAnalyzer*>(analyzer);
  if (typed == analyzer_) return;
  // Drops the old analyser's connection first, or it would go on triggering repaints. On the first
  // call the handle is empty and this does nothing.
  disconnect(analyzerConnection_);
  analyzer_ = typed;
  if (typed) analyzerConnection_ = connect(typed, &audio::SpectrumAnalyzer::magnitudesChanged, this, [this] { update(); });
  emit analyzerChanged();
  update();
}

void SpectrumView::setSampleRate(double rate) {
  if (rate == sampleRate_) return;
  sampleRate_ = rate;
  emit sampleRateChanged();
  update();
}

void SpectrumView::setMinDB(double value) {
  // Stored as float, so minDB() may return a slightly rounded value. The signal goes out even when
  // the value is unchanged.
  axis_.minDB = static_cast<float>(value);
  emit axesChanged();
  update();
}

void SpectrumView::setMaxDB(double value) {
  axis_.maxDB = static_cast<float>(value);
  emit axesChanged();
  update();
}

void SpectrumView::setGridFrequencies(const QList<double>& values) {
  gridFrequencies_ = values;
  emit axesChanged();
  update();
}

void SpectrumView::setGridDBValues(const QList<double>& values) {
  gridDBValues_ = values;
  emit axesChanged();
  update();
}

void SpectrumView::paint(QPainter* painter) {
  const double w = width(), h = height();
  // Written as negated comparisons so that a NaN size is rejected along with zero and negative
  // ones.
  if (!(w > 0) || !(h > 0)) return;
  const Palette& palette = Palette::instance();
  painter->fillRect(QRectF(0, 0, w, h), palette.surface());
  paintGrid(*painter, w, h);
  paintCurve(*painter, w, h);
  paintLabels(*painter, w, h);
  painter->setPen(QPen(palette.hairline(), 1));
  painter->setBrush(Qt::NoBrush);
  // The half-point inset keeps the one-wide border inside the item: at width 100 the line is
  // centred on 0.5 and 99.5 and covers 0 to 1 and 99 to 100.
  painter->drawRect(QRectF(0.5, 0.5, w - 1, h - 1));
}

void SpectrumView::paintGrid(QPainter& painter, double w, double h) const {
  const Palette& palette = Palette::instance();
  // Straight grid lines stay crisp without antialiasing; paintCurve turns it on again for the
  // slanted curve.
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(QPen(palette.hairline(), 1));
  for (double f : gridFrequencies_) {
    const double x = spectrumX(f, w);
    painter.drawLine(QPointF(x, 0), QPointF(x, h));
  }
  for (double v : gridDBValues_) {
    const double y = spectrumY(v, axis_, h);
    // The 0 dB line gets the stronger colour as the reference level.
    painter.setPen(QPen(v == 0 ? palette.hairlineStrong() : palette.hairline(), 1));
    painter.drawLine(QPointF(0, y), QPointF(w, y));
  }
}

void SpectrumView::paintCurve(QPainter& painter, double w, double h) const {
  if (!analyzer_) return;
  const QList<float>& magnitudes = analyzer_->magnitudes();
  // The span only borrows the list's storage, which must stay alive through the call; the returned
  // points are independent of it.
  const std::vector<QPointF> points =
      spectrumCurve(std::span<const float>(magnitudes.constData(), static_cast<std::size_t>(magnitudes.size())),
                    sampleRate_, w, h, axis_);
  if (points.size() < 2) return;
  const Palette& palette = Palette::instance();
  painter.setRenderHint(QPainter::Antialiasing, true);
  QPainterPath line;
  line.moveTo(points.front());
  for (std::size_t i = 1; i < points.size(); ++i) line.lineTo(points[i]);
  // The fill is a copy of the line, extended down to the bottom edge and closed. Stroking the
  // original line keeps the sides and the bottom free of an outline.
  QPainterPath fill = line;
  fill.lineTo(points.back().x(), h);
  fill.lineTo(points.front().x(), h);
  fill.closeSubpath();
  fill.setFillRule(Qt::WindingFill);
  painter.fillPath(fill, palette.signalWash());
  painter.strokePath(line, QPen(palette.signal(), 1));
}

void SpectrumView::paintLabels(QPainter& painter, double, double h) const {
  QFont font(KitFonts::mono());
  font.setPixelSize(11);
  font.setWeight(QFont::Medium);
  painter.setFont(font);
  painter.setPen(Palette::instance().inkFaint());
  const double w = width();
  auto centred = [&](const QString& text, QPointF at) {
    // The box is centred on the given point: (100, 50) gives x from 40 to 160 and y from 40 to 60.
    const QRectF box(at.x() - 60, at.y() - 10, 120, 20);
    painter.drawText(box, Qt::AlignCenter, text);
  };
  for (double f : gridFrequencies_) centred(QString::fromStdString(frequencyLabel(f)), {spectrumX(f, w), h - 8});
  for (double v : gridDBValues_) {
    // A fixed x of 24 lines the level labels up near the left edge, each centred on its own grid
    // line.
    centred(QString::fromStdString(formatNumber("%lld dB", v)), {24, spectrumY(v, axis_, h)});
  }
}

}  // namespace pelorin::ui
