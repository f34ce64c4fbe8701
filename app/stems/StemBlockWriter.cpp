#include "StemBlockWriter.h"

#include <algorithm>
#include <array>

#include "ResampleLinear.h"

namespace pelorin::stems {

StemBlockWriter::StemBlockWriter()
    : lastWritten_(kRows * kFadeFrames, 0.0f), resampled_(kWindowFrames), planes_(kRows) {}

void StemBlockWriter::prepareModelInput(std::span<const float> left, std::span<const float> right,
                                        std::span<float> input) {
  resampleLinear(left, input.first(kModelFrames));
  resampleLinear(right, input.subspan(kModelFrames, kModelFrames));
}

bool StemBlockWriter::write(audio::LiveStemBuffers& buffers, std::span<const float> stems, std::int64_t windowEnd,
                            std::int64_t frames) {
  if (buffers.stemFramesAvailable() + frames > audio::LiveStemBuffers::kStemRingFrames) return false;
  // When this run's new frames follow the ones written last, those fade
  // into this run's values of the same samples (as many as the window
  // covers besides the new frames). After a gap in time, nothing fades.
  const bool continues = written_ > 0 && writtenEnd_ == windowEnd - frames;
  const std::int64_t fade = continues ? std::min({frames, kFadeFrames, written_, kWindowFrames - frames}) : 0;
  const std::int64_t newFrom = kWindowFrames - frames;  // where the new frames lie in this window
  const std::int64_t fadeFrom = newFrom - fade;

  std::array<const float*, kRows> pointers{};
  for (std::size_t row = 0; row < kRows; ++row) {
    resampleLinear(stems.subspan(row * kModelFrames, kModelFrames), resampled_);
    auto& out = planes_[row];
    out.resize(static_cast<std::size_t>(fade + frames));
    const float* earlier = lastWritten_.data() + row * kFadeFrames + (kFadeFrames - fade);
    for (std::int64_t j = 0; j < fade; ++j) {
      const float a = static_cast<float>(j) / static_cast<float>(fade);
      out[j] = a * resampled_[fadeFrom + j] + (1 - a) * earlier[j];
    }
    std::copy(resampled_.begin() + newFrom, resampled_.end(), out.begin() + fade);

    // Keep the values of the newest kFadeFrames frames, oldest first: the
    // new frames extend them, the faded ones replace what they held.
    float* kept = lastWritten_.data() + row * kFadeFrames;
    std::move(kept + std::min(frames, kFadeFrames), kept + kFadeFrames, kept);
    const std::int64_t fresh = std::min(kFadeFrames, fade + frames);
    std::copy(out.end() - fresh, out.end(), kept + (kFadeFrames - fresh));
    pointers[row] = out.data();
  }
  written_ = std::min(kFadeFrames, (continues ? written_ : 0) + frames);
  writtenEnd_ = windowEnd;
  buffers.writeStems(pointers, static_cast<std::uint32_t>(frames), static_cast<std::uint32_t>(fade));
  return true;
}

}  // namespace pelorin::stems
