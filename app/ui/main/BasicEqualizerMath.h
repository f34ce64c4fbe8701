#pragma once
// The basic equalizer's arithmetic: three faders over groups of bands (0-2,
// 3-6, 7 to the last, each cut at the band count), the fader's drag law
// (24 dB over 220 points, limited to +-12 dB, rounded to 0.5 dB with halves
// away from zero) and the groups' mean gains.
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <array>
#include <vector>

#include "BandConfig.h"

namespace pelorin::audio {
class Equalizer;
}

namespace pelorin::ui {

struct BandGroup {
  int first;
  int end;  // one past the last index; `end` <= first means empty
};

// The three groups for n bands.
std::array<BandGroup, 3> basicBandGroups(int bandCount);
double roundToHalfDecibel(double value);
double basicFaderDragValue(double startValue, double dy);
// Mean gain of the group's bands, rounded to 0.5 dB; 0 for an empty group.
double groupMeanGain(const std::vector<audio::BandConfig>& bands, BandGroup group);
// Writes each group's value into its bands, one band at a time.
void applyBasicGroups(audio::Equalizer& equalizer, double bass, double mids, double treble);

class BasicEqualizer : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using QObject::QObject;
  Q_INVOKABLE double dragValue(double startValue, double dy) const { return basicFaderDragValue(startValue, dy); }
  // 0 at -12 dB, 1 at +12 dB.
  Q_INVOKABLE double position(double value) const { return (value + 12.0) / 24.0; }
};

}  // namespace pelorin::ui
