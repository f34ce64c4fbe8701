/*
 * Translates gestures on an equalizer graph into changes of bands, and bands back into graph
 * positions and texts. Points go through bandAtPoint on the way in and through nodeX and nodeY on
 * the way out, all with the same axes. No band is stored here: the equalizer holds them, and
 * without one the commands do nothing and the global gain reads as 0.
 */
#include "ExpertEqualizerController.h"

#include "Equalizer.h"

namespace pelorin::ui {

ExpertEqualizerController::ExpertEqualizerController(QObject* parent) : QObject(parent) {}

QObject* ExpertEqualizerController::equalizer() const { return equalizer_; }

void ExpertEqualizerController::setEqualizer(QObject* equalizer) {
  auto* typed = qobject_cast<audio::Equalizer*>(equalizer);
  if (typed == equalizer_) return;
  equalizer_ = typed;
  emit equalizerChanged();
}

QStringList ExpertEqualizerController::filterTypeNames() {
  return {"Peaking EQ", "Low Shelf", "High Shelf", "Low Pass", "High Pass", "Band Pass", "Notch"};
}

double ExpertEqualizerController::globalGain() const { return equalizer_ ? equalizer_->globalGain() : 0.0; }

void ExpertEqualizerController::addBand() {
  if (equalizer_) equalizer_->addBand(audio::BandConfig{});
}

void ExpertEqualizerController::addBandAt(double x, double y, double width, double height) {
  // Negated tests also turn away NaN, so a graph without a real size yields no band.
  if (!equalizer_ || !(width > 0) || !(height > 0)) return;
  // The global gain goes in because nodes are drawn with it added; the band must receive its own
  // gain alone.
  const BandPoint at = bandAtPoint({x, y}, width, height, globalGain(), axes());
  // Fields other than frequency and gain keep their defaults.
  audio::BandConfig band;
  band.frequency = at.frequency;
  band.gain = at.gain;
  equalizer_->addBand(band);
}

void ExpertEqualizerController::dragBand(int index, double x, double y, double width, double height) {
  if (!equalizer_ || !(width > 0) || !(height > 0)) return;
  const BandPoint at = bandAtPoint({x, y}, width, height, globalGain(), axes());
  equalizer_->setFrequency(index, at.frequency);
  equalizer_->setGain(index, at.gain);
}

void ExpertEqualizerController::resetGain(int index) {
  if (equalizer_) equalizer_->setGain(index, 0);
}

void ExpertEqualizerController::setFilterType(int index, int type) {
  // A number that is no known type gives an empty result and leaves the band as it was.
  const auto typed = audio::filterTypeFromInt(type);
  if (equalizer_ && typed) equalizer_->setFilterType(index, *typed);
}

void ExpertEqualizerController::removeBand(int index) {
  if (equalizer_) equalizer_->removeBand(index);
}

void ExpertEqualizerController::toggleBypass(int index) {
  // The index is used directly on the vector below, so it has to be checked here.
  if (!equalizer_ || index < 0 || index >= equalizer_->bandCount()) return;
  // Works on a copy; the equalizer sees the change when the whole list is set again.
  std::vector<audio::BandConfig> bands = equalizer_->bands();
  bands[std::size_t(index)].bypass = !bands[std::size_t(index)].bypass;
  equalizer_->setBands(std::move(bands));  // stores, rebuilds the filters, notifies
}

double ExpertEqualizerController::nodeX(double frequency, double width) const {
  return graphFrequencyToX(frequency, width, axes());
}

double ExpertEqualizerController::nodeY(double bandGain, double height) const {
  // With a global gain of 3, a band at -1 is drawn at the height for 2.
  return graphGainToY(bandGain + globalGain(), height, axes());
}

QPointF ExpertEqualizerController::tooltipOffset(double nodeX, double bandGain, double width) const {
  // The ui:: prefix is needed: the plain name would find this method and call itself without end.
  return ui::tooltipOffset(nodeX, bandGain, width);
}

QString ExpertEqualizerController::frequencyText(double hertz) const {
  return QString::fromStdString(graphFrequencyText(hertz));
}

QString ExpertEqualizerController::typeCode(int type) const {
  const auto typed = audio::filterTypeFromInt(type);
  return typed ? QString::fromStdString(filterTypeCode(*typed)) : QString();
}

}  // namespace pelorin::ui
