#include "SegmentBlender.h"

#include <algorithm>


namespace veltrum {

SegmentBlender::SegmentBlender(std::size_t length) : length_(length), window_(window()) {}

std::size_t SegmentBlender::segment_count(std::size_t length) {
  if (length <= kSegment) return 1;
  return 1 + (length - kSegment + kHop - 1) / kHop;
}

std::vector<float> SegmentBlender::window() {
  std::vector<float> w(kSegment);
  const float fade = static_cast<float>(kFade);
  for (std::size_t i = 0; i < kSegment; ++i) {
    if (i < kFade) {
      w[i] = (static_cast<float>(i) + 0.5f) / fade;
    } else if (i < kHop) {
      w[i] = 1.0f;
    } else {
      w[i] = static_cast<float>(kSegment - i) / fade;
    }
  }
  return w;
}

std::size_t SegmentBlender::valid(std::size_t segment) const {
  const std::size_t begin = start(segment);
  return begin >= length_ ? 0 : std::min(length_, begin + kSegment) - begin;
}

Result<void> SegmentBlender::add(std::size_t segment, std::span<const float> output, const FinalSamples& use) {
  const std::size_t count = valid(segment);
  const bool last = start(segment) + kSegment >= length_;
  // Samples before the next segment's start are final after this one.
  const std::size_t final_count = last ? count : std::min(count, kHop);
  const std::size_t carried = std::min(overlap_length_, count);

  // The summed weight of a sample, added in segment order as the samples
  // are: the previous segment's share (its window kHop further on) first.
  // The scratch buffers are the blender's own, sized once: a fresh vector
  // per segment would be a fresh mapping whose pages fault again.
  weight_.resize(final_count);
  for (std::size_t l = 0; l < final_count; ++l) {
    weight_[l] = l < carried ? (0.0f + window_[l + kHop]) + window_[l] : 0.0f + window_[l];
    weight_[l] = std::max(weight_[l], kWeightFloor);
  }

  for (auto& channel : done_) channel.resize(final_count);
  for (std::size_t s = 0; s < kStemCount; ++s) {
    for (std::size_t c = 0; c < kChannels; ++c) {
      const float* values = output.data() + (s * kChannels + c) * kSegment;
      const float* w = window_.data();
      std::vector<float>& overlap = overlap_[s][c];
      const float* before = overlap.data();
      float* done = done_[c].data();
      // Sums in the order of a plain running total: what came before (or
      // 0.0, which also turns a -0.0 product into +0.0), then this segment.
      for (std::size_t l = 0; l < carried; ++l) done[l] = (before[l] + w[l] * values[l]) / weight_[l];
      for (std::size_t l = carried; l < final_count; ++l) done[l] = (0.0f + w[l] * values[l]) / weight_[l];
      overlap.resize(count - final_count);
      for (std::size_t l = final_count; l < count; ++l) overlap[l - final_count] = 0.0f + w[l] * values[l];
    }
    if (auto used = use(s, done_[0], done_[1]); !used) return used;
  }
  overlap_length_ = count - final_count;
  return {};
}

}  // namespace veltrum
