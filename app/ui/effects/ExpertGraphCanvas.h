#pragma once
// The painted layers of the expert equalizer graph. The back layer holds
// the surface, the grid, the live spectrum and the response curve; the front
// layer holds the axis labels and the frame. The band nodes are items that
// sit between the two, so the labels stay readable over them. Both layers
// repaint on every change of the bands, the global gain or the magnitudes.
#include <QList>
#include <QVariantList>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

#include "ExpertGraphGeometry.h"

namespace pelorin::audio {
class Equalizer;
class SpectrumAnalyzer;
}  // namespace pelorin::audio

namespace pelorin::ui {

class ExpertGraphCanvas : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  // False: the back layer; true: the labels and the frame.
  Q_PROPERTY(bool labelsLayer READ labelsLayer WRITE setLabelsLayer NOTIFY labelsLayerChanged)
  Q_PROPERTY(QObject* equalizer READ equalizer WRITE setEqualizer NOTIFY equalizerChanged)
  Q_PROPERTY(QObject* analyzer READ analyzer WRITE setAnalyzer NOTIFY analyzerChanged)
  Q_PROPERTY(double sampleRate READ sampleRate WRITE setSampleRate NOTIFY sampleRateChanged)
  Q_PROPERTY(double minFreq READ minFreq WRITE setMinFreq NOTIFY axesChanged)
  Q_PROPERTY(double maxFreq READ maxFreq WRITE setMaxFreq NOTIFY axesChanged)
  Q_PROPERTY(double minGain READ minGain WRITE setMinGain NOTIFY axesChanged)
  Q_PROPERTY(double maxGain READ maxGain WRITE setMaxGain NOTIFY axesChanged)
  // Lists of numbers (QML arrays arrive as variant lists).
  Q_PROPERTY(QVariantList gridFrequencies READ gridFrequencyList WRITE setGridFrequencyList NOTIFY axesChanged)
  Q_PROPERTY(QVariantList gridGainValues READ gridGainList WRITE setGridGainList NOTIFY axesChanged)

 public:
  explicit ExpertGraphCanvas(QQuickItem* parent = nullptr);

  bool labelsLayer() const { return labelsLayer_; }
  void setLabelsLayer(bool labels);
  QObject* equalizer() const;
  void setEqualizer(QObject* equalizer);
  QObject* analyzer() const;
  void setAnalyzer(QObject* analyzer);
  double sampleRate() const { return sampleRate_; }
  void setSampleRate(double rate);
  double minFreq() const { return axes_.minFreq; }
  void setMinFreq(double value) { setAxis(axes_.minFreq, value); }
  double maxFreq() const { return axes_.maxFreq; }
  void setMaxFreq(double value) { setAxis(axes_.maxFreq, value); }
  double minGain() const { return axes_.minGain; }
  void setMinGain(double value) { setAxis(axes_.minGain, value); }
  double maxGain() const { return axes_.maxGain; }
  void setMaxGain(double value) { setAxis(axes_.maxGain, value); }
  QList<double> gridFrequencies() const { return gridFrequencies_; }
  void setGridFrequencies(const QList<double>& values);
  QList<double> gridGainValues() const { return gridGainValues_; }
  void setGridGainValues(const QList<double>& values);
  QVariantList gridFrequencyList() const;
  void setGridFrequencyList(const QVariantList& values);
  QVariantList gridGainList() const;
  void setGridGainList(const QVariantList& values);

  void paint(QPainter* painter) override;

 signals:
  void labelsLayerChanged();
  void equalizerChanged();
  void analyzerChanged();
  void sampleRateChanged();
  void axesChanged();

 private:
  void setAxis(double& field, double value);
  void paintGrid(QPainter& painter, double w, double h) const;
  void paintSpectrum(QPainter& painter, double w, double h) const;
  void paintCurve(QPainter& painter, double w, double h) const;
  void paintLabels(QPainter& painter, double w, double h) const;

  bool labelsLayer_ = false;
  QPointer<audio::Equalizer> equalizer_;
  QPointer<audio::SpectrumAnalyzer> analyzer_;
  QList<QMetaObject::Connection> equalizerConnections_;
  QMetaObject::Connection analyzerConnection_;
  double sampleRate_ = 48000;
  GraphAxes axes_;
  QList<double> gridFrequencies_{20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000};
  QList<double> gridGainValues_{-24, -18, -12, -6, 0, 6, 12, 18, 24};
};

}  // namespace pelorin::ui
