/*
 * Copies a stereo block into the buffers a unit supplies, choosing the layout by their number: two
 * or more are filled as planar left and right, a single one as interleaved pairs. Buffers past the
 * second stay untouched.
 */
#include "StereoInputFeed.h"

#include <algorithm>
#include <cstring>

namespace pelorin::audio {

void feedStereoInput(const float* left, const float* right, std::uint32_t available, std::uint32_t requested,
                     units::AudioBufferList* list, PlanarSources planar) noexcept {
  if (!list) return;
  const std::uint32_t n = std::min(available, requested);
  const std::uint32_t count = std::min(list->count, units::AudioBufferList::kCapacity);
  if (count >= 2) {
    if (planar == PlanarSources::bothOrNone && (!left || !right)) return;
    const float* sources[2] = {left, right};
    for (int c = 0; c < 2; ++c) {
      const units::AudioBuffer& b = list->buffers[c];
      if (!b.data || !sources[c]) continue;
      // Limited by both frames and bytes: 512 frames into a 1024-byte buffer copy 256 floats.
      std::memmove(b.data, sources[c], std::min<std::size_t>(n, b.byteSize / 4) * sizeof(float));
    }
    return;
  }
  if (count == 1 && list->buffers[0].data && left && right && n > 0) {
    auto* out = static_cast<float*>(list->buffers[0].data);
    // Each frame takes two floats, left on even positions and right on odd: 512 frames need 1024
    // floats, or 4096 bytes.
    const std::size_t samples = std::min<std::size_t>(2 * std::size_t(n), list->buffers[0].byteSize / 4);
    for (std::size_t s = 0; s < samples; ++s) out[s] = (s & 1) ? right[s / 2] : left[s / 2];
  }
}

}  // namespace pelorin::audio
