/*
 * Holds the inputs of a painted spectrum item as properties and turns them into a picture in
 * paint, through three const helpers. The analyser is observed, not owned, and one connection to
 * it drives the live repaints. The axis limits and grid lists shape the curve's surroundings and
 * share a single change signal.
 */
#pragma once
// The live spectrum: a filled curve over a logarithmic 20 Hz - 20 kHz axis and
// a level axis, with a labelled grid. Painted in C++ straight from the
// analyser's magnitudes, repainted whenever it publishes new ones.
#include <QList>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

#include "SpectrumGeometry.h"

namespace pelorin::audio {
// A forward declaration is enough for the pointer member; the source file includes the full type
// for the cast and the connection.
class SpectrumAnalyzer;
}

namespace pelorin::ui {

class SpectrumView : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QObject* analyzer READ analyzer WRITE setAnalyzer NOTIFY analyzerChanged)
  Q_PROPERTY(double sampleRate READ sampleRate WRITE setSampleRate NOTIFY sampleRateChanged)
  Q_PROPERTY(double minDB READ minDB WRITE setMinDB NOTIFY axesChanged)
  Q_PROPERTY(double maxDB READ maxDB WRITE setMaxDB NOTIFY axesChanged)
  Q_PROPERTY(QList<double> gridFrequencies READ gridFrequencies WRITE setGridFrequencies NOTIFY axesChanged)
  Q_PROPERTY(QList<double> gridDBValues READ gridDBValues WRITE setGridDBValues NOTIFY axesChanged)

 public:
  explicit SpectrumView(QQuickItem* parent = nullptr);

  // Defined in the source file because converting the analyser to QObject* needs its complete
  // type.
  QObject* analyzer() const;
  void setAnalyzer(QObject* analyzer);
  double sampleRate() const { return sampleRate_; }
  void setSampleRate(double rate);
  double minDB() const { return axis_.minDB; }
  void setMinDB(double value);
  double maxDB() const { return axis_.maxDB; }
  void setMaxDB(double value);
  QList<double> gridFrequencies() const { return gridFrequencies_; }
  void setGridFrequencies(const QList<double>& values);
  QList<double> gridDBValues() const { return gridDBValues_; }
  void setGridDBValues(const QList<double>& values);

  void paint(QPainter* painter) override;

 signals:
  void analyzerChanged();
  void sampleRateChanged();
  // Shared by four properties, so a binding on one is also re-evaluated when another changes.
  void axesChanged();

 private:
  void paintGrid(QPainter& painter, double w, double h) const;
  void paintCurve(QPainter& painter, double w, double h) const;
  void paintLabels(QPainter& painter, double w, double h) const;

  // Becomes null by itself when the analyser is destroyed, which paintCurve checks before use.
  QPointer<audio::SpectrumAnalyzer> analyzer_;
  // Kept so that setAnalyzer can drop exactly this connection when the analyser changes.
  QMetaObject::Connection analyzerConnection_;
  // Places the bins on the frequency axis; a rate that is not positive and finite yields no curve.
  double sampleRate_ = 48000;
  LevelAxis axis_;
  QList<double> gridFrequencies_{20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000};
  // Values outside the axis are drawn on its nearest edge: 12 with a maximum of 6 lies at y = 0.
  QList<double> gridDBValues_{-60, -40, -20, 0};
};

}  // namespace pelorin::ui
