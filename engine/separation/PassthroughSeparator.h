#pragma once
// The separator used without a model: every stem is a full copy of the input
// (all channels, same rate).
#include "Separator.h"

namespace veltrum {

class PassthroughSeparator final : public Separator {
 public:
  Result<StemBuffers> separate_with_progress(const AudioBuffer& input,
                                             const ProgressCallback& progress) const override;
  StemLayout stem_layout(std::size_t channels, std::uint32_t sample_rate, std::size_t frames) const override;
  Result<void> separate_song(SongFile& song, StemSink& sink, const ProgressCallback& progress) const override;
};

}  // namespace veltrum
