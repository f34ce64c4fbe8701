#include "SegmentBlender.h"

#include <algorithm>

namespace veltrum {

SegmentBlender::SegmentBlender(std::size_t length) : length_(length), window_(window()), weights_(length, 0.0f) {
  for (auto& stem : sums_) {
    for (auto& channel : stem) channel.assign(length, 0.0f);
  }
}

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

void SegmentBlender::add(std::size_t segment, std::span<const float> output) {
  const std::size_t begin = start(segment);
  const std::size_t count = valid(segment);
  for (std::size_t s = 0; s < kStemCount; ++s) {
    for (std::size_t c = 0; c < kChannels; ++c) {
      const float* values = output.data() + (s * kChannels + c) * kSegment;
      float* sum = sums_[s][c].data() + begin;
      for (std::size_t l = 0; l < count; ++l) sum[l] += window_[l] * values[l];
    }
  }
  float* weight = weights_.data() + begin;
  for (std::size_t l = 0; l < count; ++l) weight[l] += window_[l];
}

std::array<SegmentBlender::Channels, SegmentBlender::kStemCount> SegmentBlender::finish() && {
  for (auto& stem : sums_) {
    for (auto& channel : stem) {
      for (std::size_t i = 0; i < length_; ++i) channel[i] /= std::max(weights_[i], kWeightFloor);
    }
  }
  return std::move(sums_);
}

}  // namespace veltrum
