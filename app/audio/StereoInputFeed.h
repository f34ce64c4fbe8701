#pragma once
// Hands a unit the planar stereo block it asks for from inside its render:
// up to min(available, requested) frames, either as two planar buffers or
// interleaved into a single one. Never writes past a buffer's byte size;
// frames the block does not cover are left as the unit gave them. Source and
// destination may overlap. Render thread.
#include <cstdint>

#include "UnitTypes.h"

namespace pelorin::audio {

enum class PlanarSources {
  each,      // each planar buffer is filled when its own source is set
  bothOrNone // the planar buffers are filled only when both sources are set
};

void feedStereoInput(const float* left, const float* right, std::uint32_t available, std::uint32_t requested,
                     units::AudioBufferList* list, PlanarSources planar) noexcept;

}  // namespace pelorin::audio
