#pragma once
// Overlap-add of the network's segment outputs. The song (at the model's
// 44100 Hz) is cut into 7 s segments that start every 5.25 s; each segment's
// output is weighted by a window that rises over the first 1.75 s and falls
// over the last 1.75 s, summed, and finally divided by the summed weights.
//
// Segments arrive in order, so a sample is final as soon as the segment after
// it has started: the blender divides it then and hands it on. Only the
// overlap with the next segment waits, so the blender's memory does not grow
// with the song.
#include <array>
#include <cstddef>
#include <functional>
#include <span>
#include <vector>

#include "Error.h"

namespace veltrum {

class SegmentBlender {
 public:
  static constexpr std::size_t kSegment = 308700;  // samples per channel the network takes
  static constexpr std::size_t kHop = 231525;
  static constexpr std::size_t kFade = 77175;
  static constexpr float kWeightFloor = 1e-6f;
  static constexpr std::size_t kStemCount = 6;
  static constexpr std::size_t kChannels = 2;
  // Values of one segment's output that are used: [stem][channel][sample].
  static constexpr std::size_t kOutputValues = kStemCount * kChannels * kSegment;

  using Channels = std::array<std::vector<float>, kChannels>;
  // Takes the next final samples of one stem (index in model order), left
  // and right equally long; an error stops the blending.
  using FinalSamples =
      std::function<Result<void>(std::size_t stem, std::span<const float> left, std::span<const float> right)>;

  // `length` is the song's length per channel (W).
  explicit SegmentBlender(std::size_t length);

  // 1 for up to one segment's worth, else 1 + ceil((W - kSegment) / kHop).
  static std::size_t segment_count(std::size_t length);
  // (i + 0.5) / kFade rising, 1 in the middle, (kSegment - i) / kFade falling.
  static std::vector<float> window();

  std::size_t start(std::size_t segment) const { return segment * kHop; }
  // Samples of the song inside the segment; the rest of it is padding.
  std::size_t valid(std::size_t segment) const;

  // Adds segment `segment`'s output, kOutputValues laid out stem by stem,
  // left channel first, and hands every sample it completes to `use`,
  // divided by its summed weight (at least kWeightFloor), stem by stem.
  // Segments must come in order, each once; after the last one every sample
  // of the song has been handed on. Returns the first error of `use`.
  Result<void> add(std::size_t segment, std::span<const float> output, const FinalSamples& use);

 private:
  std::size_t length_;
  std::vector<float> window_;
  // Weighted sums of the samples the next segment will add to, from that
  // segment's start on: [stem][channel][sample].
  std::array<std::array<std::vector<float>, kChannels>, kStemCount> overlap_;
  std::size_t overlap_length_ = 0;
  // Per-segment scratch: the summed weights and one stem's final samples.
  std::vector<float> weight_;
  Channels done_;
};

}  // namespace veltrum
