#include "Equalizer.h"

namespace pelorin::audio {

Equalizer::Equalizer(QObject* parent) : QObject(parent), bands_(defaultBands()) { updateFilters(); }

// A write of the band list (whole, or by adding or removing a band) stores
// it, tells its observers, and only then brings the filters in line; an edit
// of one band's field updates its filter before the observers hear of it.
void Equalizer::setBands(std::vector<BandConfig> bands) {
  bands_ = std::move(bands);
  emit bandsChanged();
  updateFilters();
}

void Equalizer::setGlobalGain(double gain) {
  // Bit comparison so that NaN -> NaN is "no change" while 0 -> NaN is one.
  const bool same = globalGain_ == gain || (globalGain_ != globalGain_ && gain != gain);
  if (same) return;
  globalGain_ = gain;
  filterBank_.setGlobalGain(gain);
  emit globalGainChanged();
}

void Equalizer::setEnabled(bool enabled) {
  if (isEnabled_ == enabled) return;
  isEnabled_ = enabled;
  filterBank_.setEnabled(enabled);
  emit isEnabledChanged();
}

template <typename Edit>
void Equalizer::editBand(int index, Edit edit) {
  if (index < 0 || index >= bandCount()) return;
  edit(bands_[static_cast<std::size_t>(index)]);
  updateFilters();
  emit bandsChanged();
}

void Equalizer::setGain(int index, double gain) {
  editBand(index, [gain](BandConfig& b) { b.gain = gain; });
}

void Equalizer::setFrequency(int index, double frequency) {
  editBand(index, [frequency](BandConfig& b) { b.frequency = frequency; });
}

void Equalizer::setQ(int index, double q) {
  editBand(index, [q](BandConfig& b) { b.q = q; });
}

void Equalizer::setFilterType(int index, FilterType type) {
  editBand(index, [type](BandConfig& b) { b.filterType = type; });
}

void Equalizer::addBand(const BandConfig& band) {
  bands_.push_back(band);
  emit bandsChanged();
  updateFilters();
}

void Equalizer::removeBand(int index) {
  if (index < 0 || index >= bandCount()) return;
  bands_.erase(bands_.begin() + index);
  emit bandsChanged();
  updateFilters();
}

void Equalizer::applyPreset(const EqualizerPreset& preset) {
  setBands(preset.bands);
  setGlobalGain(preset.globalGain);
}

void Equalizer::updateFilters() { filterBank_.updateFilters(bands_); }

}  // namespace pelorin::audio
