/*
 * Keeps three fader values and passes them to the equalizer's bands. Data flows out through
 * request() and back only through loadFromBands(): no signal of the equalizer is connected here,
 * so band edits made elsewhere show after the next load.
 */
#include "BasicEqualizerModel.h"

#include <cstring>

#include "BasicEqualizerMath.h"
#include "Equalizer.h"
#include "NumberFormat.h"

namespace pelorin::ui {

BasicEqualizerModel::BasicEqualizerModel(QObject* parent) : QObject(parent) {}

QObject* BasicEqualizerModel::equalizer() const { return equalizer_; }

// An object that is not an Equalizer casts to null and clears the link. The three values stay as
// they were until loadFromBands() runs.
void BasicEqualizerModel::setEqualizer(QObject* equalizer) {
  auto* typed = qobject_cast<audio::Equalizer*>(equalizer);
  if (typed == equalizer_) return;
  equalizer_ = typed;
  emit equalizerChanged();
}

void BasicEqualizerModel::request(int group, double value) {
  if (group < Bass || group > Treble) return;
  // Compared bit for bit, so 0 -> -0 is a change.
  const bool changed = std::memcmp(&values_[group], &value, sizeof value) != 0;
  values_[group] = value;
  // Listeners run before the bands are written, so they see the new values here but the old gains
  // in the equalizer.
  if (changed) emit valuesChanged();
  // Runs even for an unchanged value, which brings bands edited one by one back to their group's
  // value.
  if (equalizer_) applyBasicGroups(*equalizer_, values_[Bass], values_[Mids], values_[Treble]);
}

void BasicEqualizerModel::loadFromBands() {
  if (!equalizer_ || equalizer_->bands().empty()) return;
  const auto groups = basicBandGroups(equalizer_->bandCount());
  for (int g = Bass; g <= Treble; ++g) values_[g] = groupMeanGain(equalizer_->bands(), groups[std::size_t(g)]);
  emit valuesChanged();
}

QString BasicEqualizerModel::readout(int group) const {
  return QString::fromStdString(formatNumber("%+.1f dB", values_[group]));
}

}  // namespace pelorin::ui
