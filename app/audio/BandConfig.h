#pragma once
#include "FilterType.h"
#include "core/Uuid.h"

namespace pelorin::audio {

// One equalizer band. Values are kept exactly as given; the filter makes them
// safe when it computes coefficients.
struct BandConfig {
  Uuid id = Uuid::generate();
  double frequency = 1000.0;
  double gain = 0.0;
  double q = 1.0;
  FilterType filterType = FilterType::peakingEQ;
  bool bypass = false;

  friend bool operator==(const BandConfig&, const BandConfig&) = default;
};

}  // namespace pelorin::audio
