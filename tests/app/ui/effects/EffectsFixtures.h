/*
 * Lets QML tests create C++ audio objects, change them and read back state that the views do not
 * show. QML holds the objects only as QObject pointers, so the helpers that take one cast it
 * first. A null or wrong object changes nothing and reads as -1, NaN, false, or an empty map or
 * string. Objects made here are children of the fixture, so a test does not delete them. Hosts
 * share one plug-in registry and one queue, and a single counter serves all the spatial audio
 * objects.
 */
#pragma once
// What the effect panels' view tests bind to, made in C++: real equalizers,
// analysers, reverb settings, stereo equalizers and an effect host over the
// fixture LV2 plug-ins on the Qt main queue. Objects live until the test
// runner's engine goes.
#include <QObject>
#include <QVariantList>
#include <cmath>
#include <memory>

#include "AUHostManager.h"
#include "Equalizer.h"
#include "SpatialAudioEngine.h"
#include "SpectrumAnalyzer.h"
#include "StereoEqualizer.h"
#include "queue/QtMainQueue.h"

namespace pelorin::ui::testing {

class EffectsFixtures : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  Q_INVOKABLE QObject* newEqualizer() { return new audio::Equalizer(this); }
  Q_INVOKABLE QObject* newAnalyzer() { return new audio::SpectrumAnalyzer(4096, this); }
  Q_INVOKABLE QObject* newSpatialAudio() { return new audio::SpatialAudioEngine(this); }
  Q_INVOKABLE QObject* newStereoEQ() { return new audio::StereoEqualizer(this); }
  Q_INVOKABLE QObject* newAUHost() {
    // Filled on the first call only, so plug-ins are looked up once however many hosts the tests
    // make. It is never freed, so it outlasts every host.
    static units::ComponentRegistry* registry = [] {
      auto* r = new units::ComponentRegistry();
      units::ComponentRegistry::addLv2Plugins(*r);
      return r;
    }();
    return new audio::AUHostManager(*registry, queue_, {}, this);
  }

  Q_INVOKABLE void publishFlat(QObject* analyzer, double level) {
    // One value per bin, so the list fits whatever bin count the analyser has.
    if (auto* a = qobject_cast<audio::SpectrumAnalyzer*>(analyzer))
      a->setMagnitudes(QList<float>(a->binCount(), static_cast<float>(level)));
  }
  // A band as a map: frequency, gain, q, filterType, bypass, id.
  Q_INVOKABLE QVariantMap band(QObject* equalizer, int index) {
    auto* eq = qobject_cast<audio::Equalizer*>(equalizer);
    // The range is checked while the index is still signed: -1 turned into std::size_t would
    // become a huge position.
    if (!eq || index < 0 || index >= eq->bandCount()) return {};
    const auto& b = eq->bands()[std::size_t(index)];
    // The map is a copy of the band at this moment; call again after a change. The filter type
    // goes over as its number and the id as text, which QML can compare.
    return {{"frequency", b.frequency}, {"gain", b.gain},     {"q", b.q},
            {"filterType", int(b.filterType)}, {"bypass", b.bypass}, {"id", QString::fromStdString(b.id.toString())}};
  }
  Q_INVOKABLE int bandCount(QObject* equalizer) {
    auto* eq = qobject_cast<audio::Equalizer*>(equalizer);
    // -1 keeps a wrong object apart from an equalizer that has no bands, which gives 0.
    return eq ? eq->bandCount() : -1;
  }
  Q_INVOKABLE void setBands(QObject* equalizer, const QVariantList& frequencies) {
    auto* eq = qobject_cast<audio::Equalizer*>(equalizer);
    if (!eq) return;
    std::vector<audio::BandConfig> bands;
    // One band per frequency, in list order, with the other fields left at their defaults. An
    // entry that is not a number becomes 0, and an empty list passes on no bands.
    for (const auto& f : frequencies) {
      audio::BandConfig b;
      b.frequency = f.toDouble();
      bands.push_back(b);
    }
    eq->setBands(bands);
  }
  Q_INVOKABLE void setGain(QObject* equalizer, int index, double gain) {
    if (auto* eq = qobject_cast<audio::Equalizer*>(equalizer)) eq->setGain(index, gain);
  }
  Q_INVOKABLE int environmentIndex(QObject* spatialAudio) {
    auto* s = qobject_cast<audio::SpatialAudioEngine*>(spatialAudio);
    return s ? int(s->environment()) : -1;
  }
  // Counts the calls of the settings' hook: a room chosen again is applied again.
  Q_INVOKABLE void countApplies(QObject* spatialAudio) {
    if (auto* s = qobject_cast<audio::SpatialAudioEngine*>(spatialAudio))
      s->setOnParametersChanged([this] { ++applies_; });
  }
  Q_INVOKABLE int applies() const { return applies_; }

  Q_INVOKABLE int unitCount(QObject* host) {
    auto* h = qobject_cast<audio::AUHostManager*>(host);
    return h ? h->unitCount() : -1;
  }
  Q_INVOKABLE QString unitName(QObject* host, int index) {
    auto* h = qobject_cast<audio::AUHostManager*>(host);
    return h && index >= 0 && index < h->unitCount() ? QString::fromStdString(h->hostedUnits()[std::size_t(index)].name)
                                                     : QString();
  }
  Q_INVOKABLE bool unitBypass(QObject* host, int index) {
    auto* h = qobject_cast<audio::AUHostManager*>(host);
    // False also stands for a missing unit, so check unitCount() first when the difference
    // matters.
    return h && index >= 0 && index < h->unitCount() && h->hostedUnits()[std::size_t(index)].bypass;
  }
  Q_INVOKABLE double unitParameter(QObject* host, int index, int parameter) {
    auto* h = qobject_cast<audio::AUHostManager*>(host);
    // NaN stands for a missing host, unit or parameter. It does not equal itself, so a test has to
    // use isNaN() and not a comparison.
    if (!h || index < 0 || index >= h->unitCount()) return NAN;
    const auto v = h->hostedUnits()[std::size_t(index)].audioUnit->parameter(std::uint32_t(parameter));
    return v ? *v : NAN;
  }
  Q_INVOKABLE void removeUnit(QObject* host, int index) {
    if (auto* h = qobject_cast<audio::AUHostManager*>(host)) h->removeUnit(index);
  }

 private:
  QtMainQueue queue_;
  int applies_ = 0;
};

}  // namespace pelorin::ui::testing
