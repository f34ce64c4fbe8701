/*
 * Copies the processor's newest spectrum into a list that observers can read, starting from a list
 * filled with the floor level.
 */
#include "SpectrumAnalyzer.h"

#include <algorithm>

namespace pelorin::audio {

SpectrumAnalyzer::SpectrumAnalyzer(std::size_t fftSize, QObject* parent)
    : QObject(parent), processor_(fftSize), magnitudes_(static_cast<qsizetype>(fftSize / 2), SpectrumProcessor::kFloorDb) {}

void SpectrumAnalyzer::setMagnitudes(const QList<float>& magnitudes) {
  // Element by element as floats (QList's own comparison may compare bits).
  const bool same = magnitudes.size() == magnitudes_.size() &&
                    std::equal(magnitudes.begin(), magnitudes.end(), magnitudes_.begin());
  magnitudes_ = magnitudes;
  if (!same) Q_EMIT magnitudesChanged();
}

void SpectrumAnalyzer::publish() {
  // The freshness result is not needed: with nothing new, the same slot is copied again and the
  // comparison in setMagnitudes() keeps the signal quiet.
  processor_.takeLatest(latest_);
  setMagnitudes(QList<float>(latest_.begin(), latest_.end()));
}

}  // namespace pelorin::audio
