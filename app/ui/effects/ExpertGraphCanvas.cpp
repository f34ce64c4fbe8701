/*
 * Draws one layer of the expert equalizer graph per item, using QPainter. The setters store a
 * value, emit its notify signal and schedule a repaint with update(); Qt then calls paint(), which
 * passes the current item size to the painters of the chosen layer. Positions come from the
 * geometry functions with the one shared axes_, which keeps grid, spectrum, curve and labels
 * aligned. The equalizer and the analyzer are not owned and may disappear, so the painters that
 * read them test the pointer first.
 */
#include "ExpertGraphCanvas.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>

#include "Equalizer.h"
#include "KitFonts.h"
#include "NumberFormat.h"
#include "Palette.h"
#include "SpectrumAnalyzer.h"

namespace pelorin::ui {

ExpertGraphCanvas::ExpertGraphCanvas(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setAntialiasing(true);
  setClip(true);
  // Colours are read from the palette while painting, so a change of appearance needs only a
  // repaint. Passing `this` as context ends the connection with the item.
  connect(&Palette::instance(), &Palette::appearanceChanged, this, [this] { update(); });
}

void ExpertGraphCanvas::setLabelsLayer(bool labels) {
  if (labels == labelsLayer_) return;
  labelsLayer_ = labels;
  emit labelsLayerChanged();
  update();
}

QObject* ExpertGraphCanvas::equalizer() const { return equalizer_; }

void ExpertGraphCanvas::setEqualizer(QObject* equalizer) {
  // The cast gives null for a null pointer and for an object of another type, so either one clears
  // the equalizer.
  auto* typed = qobject_cast<audio::Equalizer*>(equalizer);
  if (typed == equalizer_) return;
  // A replaced equalizer may live on, and without this its changes would keep repainting the
  // canvas.
  for (const auto& c : equalizerConnections_) disconnect(c);
  equalizerConnections_.clear();
  equalizer_ = typed;
  if (typed) {
    auto repaint = [this] { update(); };
    equalizerConnections_ << connect(typed, &audio::Equalizer::bandsChanged, this, repaint)
                          << connect(typed, &audio::Equalizer::globalGainChanged, this, repaint);
  }
  emit equalizerChanged();
  update();
}

QObject* ExpertGraphCanvas::analyzer() const { return analyzer_; }

void ExpertGraphCanvas::setAnalyzer(QObject* analyzer) {
  auto* typed = qobject_cast<audio::SpectrumAnalyzer*>(analyzer);
  if (typed == analyzer_) return;
  // Before the first analyzer is set the handle is empty, and disconnecting an empty handle does
  // nothing.
  disconnect(analyzerConnection_);
  analyzer_ = typed;
  if (typed) analyzerConnection_ = connect(typed, &audio::SpectrumAnalyzer::magnitudesChanged, this, [this] { update(); });
  emit analyzerChanged();
  update();
}

void ExpertGraphCanvas::setSampleRate(double rate) {
  if (rate == sampleRate_) return;
  sampleRate_ = rate;
  emit sampleRateChanged();
  update();
}

// `field` refers to one of the four limits inside axes_, so the inline setters share one compare,
// store and notify path.
void ExpertGraphCanvas::setAxis(double& field, double value) {
  if (field == value) return;
  field = value;
  emit axesChanged();
  update();
}

// Unlike setAxis this does not compare, so assigning an equal list still notifies and repaints.
void ExpertGraphCanvas::setGridFrequencies(const QList<double>& values) {
  gridFrequencies_ = values;
  emit axesChanged();
  update();
}

void ExpertGraphCanvas::setGridGainValues(const QList<double>& values) {
  gridGainValues_ = values;
  emit axesChanged();
  update();
}

namespace {

QList<double> numbers(const QVariantList& values) {
  QList<double> list;
  // An entry that cannot be converted becomes 0.
  for (const QVariant& v : values) list << v.toDouble();
  return list;
}

QVariantList variants(const QList<double>& values) {
  QVariantList list;
  for (double v : values) list << v;
  return list;
}

}  // namespace

QVariantList ExpertGraphCanvas::gridFrequencyList() const { return variants(gridFrequencies_); }
void ExpertGraphCanvas::setGridFrequencyList(const QVariantList& values) { setGridFrequencies(numbers(values)); }
QVariantList ExpertGraphCanvas::gridGainList() const { return variants(gridGainValues_); }
void ExpertGraphCanvas::setGridGainList(const QVariantList& values) { setGridGainValues(numbers(values)); }

void ExpertGraphCanvas::paint(QPainter* painter) {
  const double w = width(), h = height();
  // The negated comparisons also turn away NaN, which `w <= 0` would let through.
  if (!(w > 0) || !(h > 0)) return;
  if (labelsLayer_) {
    paintLabels(*painter, w, h);
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setPen(QPen(Palette::instance().hairline(), 1));
    painter->setBrush(Qt::NoBrush);
    // The inset of 0.5 keeps the 1-wide stroke inside the item: at a width of 300 it covers 0 to 1
    // and 299 to 300.
    painter->drawRect(QRectF(0.5, 0.5, w - 1, h - 1));
    return;
  }
  // The order is back to front: the surface fill would cover whatever was painted before it, and
  // the curve has to end up above the spectrum.
  painter->fillRect(QRectF(0, 0, w, h), Palette::instance().surface());
  paintGrid(*painter, w, h);
  paintSpectrum(*painter, w, h);
  paintCurve(*painter, w, h);
}

void ExpertGraphCanvas::paintGrid(QPainter& painter, double w, double h) const {
  const Palette& palette = Palette::instance();
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(QPen(palette.hairline(), 1));
  for (double f : gridFrequencies_) {
    const double x = graphFrequencyToX(f, w, axes_);
    painter.drawLine(QPointF(x, 0), QPointF(x, h));
  }
  for (double g : gridGainValues_) {
    const double y = graphGainToY(g, h, axes_);
    painter.setPen(QPen(g == 0 ? palette.hairlineStrong() : palette.hairline(), 1));
    painter.drawLine(QPointF(0, y), QPointF(w, y));
  }
}

void ExpertGraphCanvas::paintSpectrum(QPainter& painter, double w, double h) const {
  if (!analyzer_) return;
  const QList<float>& magnitudes = analyzer_->magnitudes();
  // The span only borrows the list's storage, which stays alive through `magnitudes` for the whole
  // call.
  const std::vector<QPointF> points =
      graphSpectrumPoints(std::span<const float>(magnitudes.constData(), std::size_t(magnitudes.size())), sampleRate_,
                          analyzer_->fftSize(), w, h, axes_);
  if (points.empty()) return;
  const Palette& palette = Palette::instance();
  painter.setRenderHint(QPainter::Antialiasing, true);
  // The area starts and ends in the bottom corners so that the wash reaches the base line. The
  // outline is a separate path, otherwise the stroke would also run along the sides and the
  // bottom.
  QPainterPath area(QPointF(0, h));
  QPainterPath outline(points.front());
  for (const QPointF& p : points) area.lineTo(p);
  for (std::size_t i = 1; i < points.size(); ++i) outline.lineTo(points[i]);
  area.lineTo(w, h);
  area.closeSubpath();
  painter.fillPath(area, palette.signalWash());
  QColor line = palette.signal();
  // Scales the colour's own alpha instead of replacing it: 1.0 becomes 0.4, and 0.5 becomes 0.2.
  line.setAlphaF(line.alphaF() * 0.4f);
  painter.strokePath(outline, QPen(line, 1));
}

void ExpertGraphCanvas::paintCurve(QPainter& painter, double w, double h) const {
  if (!equalizer_) return;
  const std::vector<QPointF> points = graphResponseCurve(equalizer_->bands(), equalizer_->globalGain(), w, h, axes_);
  // Without bands there are no points, so no curve appears even when the global gain is not 0.
  if (points.empty()) return;
  const Palette& palette = Palette::instance();
  painter.setRenderHint(QPainter::Antialiasing, true);
  QPainterPath curve(points.front());
  for (std::size_t i = 1; i < points.size(); ++i) curve.lineTo(points[i]);
  const double y0 = graphGainToY(0, h, axes_);
  // The copy is closed along the 0 dB line, so boosts fill downwards to it and cuts fill upwards.
  // `curve` itself stays open and is stroked without that base line.
  QPainterPath fill = curve;
  fill.lineTo(w, y0);
  fill.lineTo(0, y0);
  fill.closeSubpath();
  painter.fillPath(fill, palette.hairline());
  painter.strokePath(curve, QPen(palette.ink(), 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
}

void ExpertGraphCanvas::paintLabels(QPainter& painter, double w, double h) const {
  const Palette& palette = Palette::instance();
  QFont font(KitFonts::mono());
  font.setPixelSize(10);
  font.setWeight(QFont::Medium);
  painter.setFont(font);
  painter.setPen(palette.inkFaint());
  auto centred = [&](const QString& text, QPointF at) {
    painter.drawText(QRectF(at.x() - 60, at.y() - 10, 120, 20), Qt::AlignCenter, text);
  };
  for (double f : gridFrequencies_)
    centred(QString::fromStdString(graphFrequencyText(f)), {graphFrequencyToX(f, w, axes_), h - 8});
  for (double g : gridGainValues_) {
    // Zero is left out here because it is drawn last, heavier and with its unit, whether or not
    // the list contains it.
    if (g == 0) continue;
    centred(QString::fromStdString(formatNumber("%+.0f", g)), {16, graphGainToY(g, h, axes_)});
  }
  font.setWeight(QFont::DemiBold);
  // The painter holds its own copy of the font, so the new weight takes effect only when the font
  // is set again.
  painter.setFont(font);
  painter.setPen(palette.inkSoft());
  centred(QStringLiteral("0 dB"), {18, graphGainToY(0, h, axes_)});
}

}  // namespace pelorin::ui
