#include "PassthroughSeparator.h"

#include "LargeBuffer.h"

namespace veltrum {

Result<StemBuffers> PassthroughSeparator::separate_with_progress(const AudioBuffer& input,
                                                                 const ProgressCallback& progress) const {
  StemBuffers stems;
  for (Stem stem : kStems) {
    AudioBuffer copy;
    copy.sample_rate = input.sample_rate;
    for (const auto& channel : input.channels) copy.channels.push_back(copy_large(channel));
    stems.emplace_back(stem, std::move(copy));
  }
  if (progress) progress(1.0f);
  return stems;
}

}  // namespace veltrum
