#include "LiveStemBuffers.h"

#include <new>

namespace pelorin::audio {

LiveStemBuffers::Floats LiveStemBuffers::zeroed(std::size_t count) {
  // calloc: the 46 MB stem ring costs nothing until pages are touched.
  auto* p = static_cast<float*>(std::calloc(count, sizeof(float)));
  if (!p) throw std::bad_alloc();
  return Floats(p);
}

LiveStemBuffers::LiveStemBuffers()
    : inputAccL_(zeroed(kInputRingFrames)),
      inputAccR_(zeroed(kInputRingFrames)),
      stemRing_(zeroed(static_cast<std::size_t>(kStemCount) * 2 * kStemRingFrames)) {
  for (auto& gain : gains_) gain.store(1.0f, std::memory_order_relaxed);
}

void LiveStemBuffers::appendInput(const float* left, const float* right, std::uint32_t frames) noexcept {
  const std::int64_t base = inputWritePos.load(std::memory_order_relaxed);
  auto slot = static_cast<std::uint64_t>(base) % kInputRingFrames;
  for (std::uint32_t i = 0; i < frames; ++i) {
    inputAccL_[slot] = left[i];
    inputAccR_[slot] = right[i];
    if (++slot == kInputRingFrames) slot = 0;
  }
  inputWritePos.store(base + frames, std::memory_order_release);
  inputSampleCount.fetch_add(frames, std::memory_order_release);
}

bool LiveStemBuffers::readStems(float* left, float* right, std::uint32_t frames) noexcept {
  const std::int64_t readPos = stemReadPos_.load(std::memory_order_relaxed);
  const std::int64_t avail = stemWritePos_.load(std::memory_order_acquire) - readPos;
  if (avail < static_cast<std::int64_t>(frames)) {
    if (everHadStems_.load(std::memory_order_relaxed)) {
      const std::int64_t count = underruns_.fetch_add(1, std::memory_order_relaxed) + 1;
      if (count % 100 == 1)
        log_.realtimeInfo("[StemSeparator] UNDERRUN #%lld, avail=%lld, need=%u", static_cast<long long>(count),
                          static_cast<long long>(avail), frames);
    }
    return false;
  }
  std::array<float, kStemCount> gains{};
  for (std::uint32_t s = 0; s < kStemCount; ++s) gains[s] = gains_[s].load(std::memory_order_relaxed);
  auto slot = static_cast<std::uint64_t>(readPos) % kStemRingFrames;
  for (std::uint32_t i = 0; i < frames; ++i) {
    float l = 0, r = 0;
    for (std::uint32_t s = 0; s < kStemCount; ++s) {
      if (!(gains[s] > 0)) continue;
      l += gains[s] * stemPlane(s, 0)[slot];
      r += gains[s] * stemPlane(s, 1)[slot];
    }
    left[i] = l;
    right[i] = r;
    if (++slot == kStemRingFrames) slot = 0;
  }
  stemReadPos_.store(readPos + frames, std::memory_order_release);
  everHadStems_.store(true, std::memory_order_release);
  return true;
}

void LiveStemBuffers::writeStems(const std::array<const float*, 2 * kStemCount>& planes,
                                 std::uint32_t frames) noexcept {
  const std::int64_t base = stemWritePos_.load(std::memory_order_relaxed);
  for (std::uint32_t p = 0; p < 2 * kStemCount; ++p) {
    float* plane = stemPlane(p / 2, p % 2);
    auto slot = static_cast<std::uint64_t>(base) % kStemRingFrames;
    for (std::uint32_t i = 0; i < frames; ++i) {
      plane[slot] = planes[p][i];
      if (++slot == kStemRingFrames) slot = 0;
    }
  }
  stemWritePos_.store(base + frames, std::memory_order_release);
}

std::int64_t LiveStemBuffers::stemFramesAvailable() const noexcept {
  return stemWritePos_.load(std::memory_order_acquire) - stemReadPos_.load(std::memory_order_acquire);
}

void LiveStemBuffers::setStemGain(std::uint32_t stem, float gain) noexcept {
  if (stem < kStemCount) gains_[stem].store(gain, std::memory_order_relaxed);
}

float LiveStemBuffers::stemGain(std::uint32_t stem) const noexcept {
  return stem < kStemCount ? gains_[stem].load(std::memory_order_relaxed) : 0.0f;
}

}  // namespace pelorin::audio
