#pragma once
// What the expert graph's gestures do to the equalizer, and the numbers its
// nodes, tooltips and band cells show: adding a band (button or double tap),
// dragging a node, resetting its gain, its menu (filter type, removal) and
// the bypass toggle of a band cell. Positions are graph coordinates.
#include <QObject>
#include <QPointer>
#include <QPointF>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include "ExpertGraphGeometry.h"

namespace pelorin::audio {
class Equalizer;
}

namespace pelorin::ui {

class ExpertEqualizerController : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QObject* equalizer READ equalizer WRITE setEqualizer NOTIFY equalizerChanged)
  Q_PROPERTY(double minFreq MEMBER minFreq_ NOTIFY axesChanged)
  Q_PROPERTY(double maxFreq MEMBER maxFreq_ NOTIFY axesChanged)
  Q_PROPERTY(double minGain MEMBER minGain_ NOTIFY axesChanged)
  Q_PROPERTY(double maxGain MEMBER maxGain_ NOTIFY axesChanged)
  // The node menu's items, in the order of the filter types.
  Q_PROPERTY(QStringList filterTypeNames READ filterTypeNames CONSTANT)

 public:
  explicit ExpertEqualizerController(QObject* parent = nullptr);

  QObject* equalizer() const;
  void setEqualizer(QObject* equalizer);
  static QStringList filterTypeNames();

  // A band of 1000 Hz, 0 dB, q 1, peaking, at the end of the list.
  Q_INVOKABLE void addBand();
  // The same band under the point (double tap on empty graph area).
  Q_INVOKABLE void addBandAt(double x, double y, double width, double height);
  // Moves band `index` under the pointer: frequency, then gain.
  Q_INVOKABLE void dragBand(int index, double x, double y, double width, double height);
  Q_INVOKABLE void resetGain(int index);
  Q_INVOKABLE void setFilterType(int index, int type);
  Q_INVOKABLE void removeBand(int index);
  Q_INVOKABLE void toggleBypass(int index);

  Q_INVOKABLE double nodeX(double frequency, double width) const;
  // The node's centre includes the global gain.
  Q_INVOKABLE double nodeY(double bandGain, double height) const;
  Q_INVOKABLE QPointF tooltipOffset(double nodeX, double bandGain, double width) const;
  Q_INVOKABLE QString frequencyText(double hertz) const;
  Q_INVOKABLE QString typeCode(int type) const;

 signals:
  void equalizerChanged();
  void axesChanged();

 private:
  GraphAxes axes() const { return {minFreq_, maxFreq_, minGain_, maxGain_}; }
  double globalGain() const;

  QPointer<audio::Equalizer> equalizer_;
  double minFreq_ = 20, maxFreq_ = 20000, minGain_ = -24, maxGain_ = 24;
};

}  // namespace pelorin::ui
