#pragma once
// The separator used without a model: every stem is a full copy of the input
// (all channels, same rate).
#include "Separator.h"

namespace veltrum {

class PassthroughSeparator final : public Separator {
 public:
  Result<StemBuffers> separate_with_progress(const AudioBuffer& input,
                                             const ProgressCallback& progress) const override;
};

}  // namespace veltrum
