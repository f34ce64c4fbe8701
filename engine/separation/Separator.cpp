/*
 * Runs a separation with a progress callback that does nothing.
 */
#include "Separator.h"

namespace veltrum {

Result<StemBuffers> Separator::separate(const AudioBuffer& input) const {
  return separate_with_progress(input, [](float) {});
}

}  // namespace veltrum
