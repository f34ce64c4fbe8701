#include "StemBlockWriter.h"

#include <algorithm>
#include <array>

#include "ResampleLinear.h"

namespace pelorin::stems {

StemBlockWriter::StemBlockWriter()
    : prevTail_(kRows * kFadeFrames, 0.0f), resampled_(kWindowFrames), planes_(kRows) {}

void StemBlockWriter::prepareModelInput(std::span<const float> left, std::span<const float> right,
                                        std::span<float> input) {
  resampleLinear(left, input.first(kModelFrames));
  resampleLinear(right, input.subspan(kModelFrames, kModelFrames));
}

bool StemBlockWriter::write(audio::LiveStemBuffers& buffers, std::span<const float> stems, std::int64_t frames) {
  if (buffers.stemFramesAvailable() + frames > audio::LiveStemBuffers::kStemRingFrames) return false;
  const std::int64_t fade = std::min(frames, kFadeFrames);
  std::array<const float*, kRows> pointers{};
  for (std::size_t row = 0; row < kRows; ++row) {
    resampleLinear(stems.subspan(row * kModelFrames, kModelFrames), resampled_);
    auto& out = planes_[row];
    out.resize(static_cast<std::size_t>(frames));
    const float* newest = resampled_.data() + (kWindowFrames - frames);
    // The tail rows keep kFadeFrames samples whatever this run's fade
    // length, so a shorter fade still blends with its own row's end.
    const float* tail = prevTail_.data() + row * kFadeFrames + (kFadeFrames - fade);
    for (std::int64_t j = 0; j < frames; ++j) {
      if (j < fade && hasPrevTail_) {
        const float a = static_cast<float>(j) / static_cast<float>(fade);
        out[j] = a * newest[j] + (1 - a) * tail[j];
      } else {
        out[j] = newest[j];
      }
    }
    std::copy(resampled_.end() - kFadeFrames, resampled_.end(), prevTail_.begin() + row * kFadeFrames);
    pointers[row] = out.data();
  }
  hasPrevTail_ = true;
  buffers.writeStems(pointers, static_cast<std::uint32_t>(frames));
  return true;
}

}  // namespace pelorin::stems
