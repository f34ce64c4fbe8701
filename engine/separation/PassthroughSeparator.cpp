#include "PassthroughSeparator.h"

namespace veltrum {

Result<StemBuffers> PassthroughSeparator::separate_with_progress(const AudioBuffer& input,
                                                                 const ProgressCallback& progress) const {
  StemBuffers stems;
  for (Stem stem : kStems) stems.emplace_back(stem, input);
  if (progress) progress(1.0f);
  return stems;
}

}  // namespace veltrum
