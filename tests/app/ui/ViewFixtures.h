#pragma once
// What the view tests bind to, made in C++: real equalizers and analysers
// (they need no engine) and settings kept in memory. Objects live until the
// test runner's engine goes.
#include <QObject>
#include <cmath>
#include <vector>

#include "Equalizer.h"
#include "MainViewSettings.h"
#include "SpectrumAnalyzer.h"

namespace pelorin::ui::testing {

class ViewFixtures : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  Q_INVOKABLE QObject* newEqualizer() { return new audio::Equalizer(this); }
  Q_INVOKABLE QObject* newAnalyzer() { return new audio::SpectrumAnalyzer(4096, this); }
  Q_INVOKABLE QObject* newSettings() {
    auto* settings = MainViewSettings::inMemory().release();
    settings->setParent(this);
    return settings;
  }
  // Publishes a flat spectrum at `level` dB.
  Q_INVOKABLE void publishFlat(QObject* analyzer, double level) {
    if (auto* a = qobject_cast<audio::SpectrumAnalyzer*>(analyzer)) {
      a->setMagnitudes(QList<float>(a->binCount(), static_cast<float>(level)));
    }
  }
  Q_INVOKABLE double bandGain(QObject* equalizer, int index) {
    auto* eq = qobject_cast<audio::Equalizer*>(equalizer);
    return eq && index >= 0 && index < eq->bandCount() ? eq->bands()[std::size_t(index)].gain : NAN;
  }
  Q_INVOKABLE int bandCount(QObject* equalizer) {
    auto* eq = qobject_cast<audio::Equalizer*>(equalizer);
    return eq ? eq->bandCount() : -1;
  }
  Q_INVOKABLE void setGain(QObject* equalizer, int index, double gain) {
    if (auto* eq = qobject_cast<audio::Equalizer*>(equalizer)) eq->setGain(index, gain);
  }
  Q_INVOKABLE void addBand(QObject* equalizer, double frequency) {
    if (auto* eq = qobject_cast<audio::Equalizer*>(equalizer)) {
      audio::BandConfig band;
      band.frequency = frequency;
      eq->addBand(band);
    }
  }
};

}  // namespace pelorin::ui::testing
