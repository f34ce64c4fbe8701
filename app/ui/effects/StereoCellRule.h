#pragma once
// The stereo equalizer panel's band cells: the gain a vertical drag gives
// (the full 28-point bar spans 48 dB, dragging up raises it), the height of
// the gain bar, and the edit sent to the stereo equalizer for a row.
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace pelorin::ui {

inline constexpr double kStereoBarWidth = 18;
inline constexpr double kStereoBarHeight = 28;

// clamp(startGain - dy / barHeight x 48, -24, +24); dy is positive downwards.
double stereoDragGain(double startGain, double dy, double barHeight = kStereoBarHeight);
// The gain bar grows from the centre line: barHeight x 0.5 x |gain| / 24,
// never less than a 1.5-point stub.
double stereoGainBarHeight(double gain, double barHeight = kStereoBarHeight);

class StereoCellRule : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(double barWidth READ barWidth CONSTANT)
  Q_PROPERTY(double barHeight READ barHeight CONSTANT)

 public:
  using QObject::QObject;
  static double barWidth() { return kStereoBarWidth; }
  static double barHeight() { return kStereoBarHeight; }
  Q_INVOKABLE static double dragGain(double startGain, double dy) { return stereoDragGain(startGain, dy); }
  Q_INVOKABLE static double gainBarHeight(double gain) { return stereoGainBarHeight(gain); }
  // channel: 0 left, 1 right, 2 both; `stereoEQ` is the engine's stereo
  // equalizer (anything else is ignored).
  Q_INVOKABLE static void setGain(QObject* stereoEQ, int index, int channel, double gain);
};

}  // namespace pelorin::ui
