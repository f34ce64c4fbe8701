/*
 * Converts fader movement into gains and spreads three values over the bands. Drag values and
 * group means share one half-decibel rounding, and writes take their band ranges from
 * basicBandGroups.
 */
#include "BasicEqualizerMath.h"

#include <algorithm>
#include <cmath>

#include "Equalizer.h"

namespace pelorin::ui {

// Both ends are cut at n, so 5 bands give 0-2, 3-4 and an empty last group.
std::array<BandGroup, 3> basicBandGroups(int n) {
  auto cut = [n](int first, int end) { return BandGroup{std::min(first, n), std::min(end, n)}; };
  return {cut(0, 3), cut(3, 7), cut(7, n)};
}

double roundToHalfDecibel(double value) { return std::round(value * 2.0) / 2.0; }

// Moving up makes dy negative: from 0, dy = -55 gives +6 dB. NaN ends at +12.
double basicFaderDragValue(double startValue, double dy) {
  const double v = startValue - 24.0 * dy / 220.0;
  const double lowered = std::isnan(v) ? 12.0 : std::min(v, 12.0);
  return roundToHalfDecibel(std::max(lowered, -12.0));
}

double groupMeanGain(const std::vector<audio::BandConfig>& bands, BandGroup group) {
  const int n = static_cast<int>(bands.size());
  // The group may have been cut for another band count, so it is clamped to this vector before
  // indexing.
  const int first = std::clamp(group.first, 0, n), end = std::clamp(group.end, 0, n);
  if (end <= first) return 0;
  double sum = 0;
  for (int i = first; i < end; ++i) sum += bands[static_cast<std::size_t>(i)].gain;
  // Gains 1, 2 and 2 average 1.67, which rounds to 1.5.
  return roundToHalfDecibel(sum / (end - first));
}

void applyBasicGroups(audio::Equalizer& equalizer, double bass, double mids, double treble) {
  const double values[] = {bass, mids, treble};
  const auto groups = basicBandGroups(equalizer.bandCount());
  for (std::size_t g = 0; g < groups.size(); ++g) {
    for (int i = groups[g].first; i < groups[g].end; ++i) {
      // Each write is its own change; the count is read again every time.
      if (i < equalizer.bandCount()) equalizer.setGain(i, values[g]);
    }
  }
}

}  // namespace pelorin::ui
