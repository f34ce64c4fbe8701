/*
 * Moves audio between the render thread and the inference thread through rings addressed by
 * absolute frame positions. Input goes in through appendInput() and out through snapshotInput();
 * separated stems go in through writeStems() and come out mixed through readStems(). Positions
 * only grow until reset(), and a slot is the position modulo the ring size. Each writer stores its
 * samples first and moves its position last, so a reader that acquires the position also sees the
 * samples behind it.
 */
#include "LiveStemBuffers.h"

#include <algorithm>
#include <new>

namespace pelorin::audio {

namespace {

// Relaxed atomic access to one shared sample slot: plain moves on the
// machines we build for, but defined behaviour when two threads meet there.
inline float loadSlot(const float& slot) noexcept {
  // atomic_ref needs a non-const object here; the cast is only for that, as the load writes
  // nothing.
  return std::atomic_ref<float>(const_cast<float&>(slot)).load(std::memory_order_relaxed);
}
inline void storeSlot(float& slot, float value) noexcept {
  std::atomic_ref<float>(slot).store(value, std::memory_order_relaxed);
}

}  // namespace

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
  // Full gain for each stem; the zero they are initialised with would mute the mix.
  for (auto& gain : gains_) gain.store(1.0f, std::memory_order_relaxed);
}

void LiveStemBuffers::appendInput(const float* left, const float* right, std::uint32_t frames) noexcept {
  const std::int64_t base = inputWritePos.load(std::memory_order_relaxed);
  // Wraps inside the loop: 200 frames at position 335900 fill slots 335900 to 335999, then 0 to
  // 99.
  auto slot = static_cast<std::uint64_t>(base) % kInputRingFrames;
  for (std::uint32_t i = 0; i < frames; ++i) {
    storeSlot(inputAccL_[slot], left[i]);
    storeSlot(inputAccR_[slot], right[i]);
    if (++slot == kInputRingFrames) slot = 0;
  }
  inputWritePos.store(base + frames, std::memory_order_release);
  inputSampleCount.fetch_add(frames, std::memory_order_release);
}

void LiveStemBuffers::snapshotInput(std::int64_t writePos, float* left, float* right) const noexcept {
  const std::int64_t ring = kInputRingFrames;
  // The oldest frame sits where the next one will be written. The extra + ring keeps the slot from
  // going negative while writePos is below the ring size: for 1000, -335000 becomes 1000, and the
  // copy ends at slot 999.
  auto slot = static_cast<std::uint64_t>(((writePos - ring) % ring + ring) % ring);
  for (std::int64_t i = 0; i < ring; ++i) {
    left[i] = loadSlot(inputAccL_[slot]);
    right[i] = loadSlot(inputAccR_[slot]);
    if (++slot == kInputRingFrames) slot = 0;
  }
}

bool LiveStemBuffers::readStems(float* left, float* right, std::uint32_t frames) noexcept {
  const std::int64_t readPos = stemReadPos_.load(std::memory_order_relaxed);
  const std::int64_t avail = stemWritePos_.load(std::memory_order_acquire) - readPos;
  if (avail < static_cast<std::int64_t>(frames)) {
    // Waiting for the very first stems is not an underrun.
    if (everHadStems_.load(std::memory_order_relaxed)) {
      const std::int64_t count = underruns_.fetch_add(1, std::memory_order_relaxed) + 1;
      // If the previous report has not been taken yet, this one is dropped, though the underrun
      // still counts. The flag is set after the fields, so a reader that sees it gets the full
      // report.
      if (count % 100 == 1 && !reportPending_.load(std::memory_order_acquire)) {
        reportCount_.store(count, std::memory_order_relaxed);
        reportAvailable_.store(avail, std::memory_order_relaxed);
        reportNeeded_.store(frames, std::memory_order_relaxed);
        reportPending_.store(true, std::memory_order_release);
      }
    }
    return false;
  }
  std::array<float, kStemCount> gains{};
  // Gains are read once per block, so a change takes effect from the next block on.
  for (std::uint32_t s = 0; s < kStemCount; ++s) gains[s] = gains_[s].load(std::memory_order_relaxed);
  auto slot = static_cast<std::uint64_t>(readPos) % kStemRingFrames;
  for (std::uint32_t i = 0; i < frames; ++i) {
    float l = 0, r = 0;
    for (std::uint32_t s = 0; s < kStemCount; ++s) {
      // Written this way so that a NaN gain mutes the stem, as 0 or less does.
      if (!(gains[s] > 0)) continue;
      l += gains[s] * loadSlot(stemPlane(s, 0)[slot]);
      r += gains[s] * loadSlot(stemPlane(s, 1)[slot]);
    }
    left[i] = l;
    right[i] = r;
    if (++slot == kStemRingFrames) slot = 0;
  }
  stemReadPos_.store(readPos + frames, std::memory_order_release);
  everHadStems_.store(true, std::memory_order_release);
  return true;
}

bool LiveStemBuffers::takeUnderrunReport(UnderrunReport& report) noexcept {
  if (!reportPending_.load(std::memory_order_acquire)) return false;
  report.count = reportCount_.load(std::memory_order_relaxed);
  report.available = reportAvailable_.load(std::memory_order_relaxed);
  report.needed = reportNeeded_.load(std::memory_order_relaxed);
  // Cleared only after the fields are copied, since from here on the render thread may overwrite
  // them.
  reportPending_.store(false, std::memory_order_release);
  return true;
}

void LiveStemBuffers::writeStems(const std::array<const float*, 2 * kStemCount>& planes, std::uint32_t frames,
                                 std::uint32_t overlap) noexcept {
  const std::int64_t base = stemWritePos_.load(std::memory_order_relaxed);
  // The rewrite can't reach back before position 0 or further than one ring. With overlap 1000 and
  // base 600, rewound is 600 and skip is 400, so the first 400 samples of each plane are left out
  // and writing starts at position 0.
  const std::int64_t rewound = std::min<std::int64_t>({overlap, base, kStemRingFrames});
  const std::uint32_t skip = overlap - static_cast<std::uint32_t>(rewound);
  const std::uint32_t total = static_cast<std::uint32_t>(rewound) + frames;
  for (std::uint32_t p = 0; p < 2 * kStemCount; ++p) {
    float* plane = stemPlane(p / 2, p % 2);
    const float* samples = planes[p] + skip;
    auto slot = static_cast<std::uint64_t>(base - rewound) % kStemRingFrames;
    for (std::uint32_t i = 0; i < total; ++i) {
      storeSlot(plane[slot], samples[i]);
      if (++slot == kStemRingFrames) slot = 0;
    }
  }
  std::atomic_thread_fence(std::memory_order_seq_cst);
  // Advances by frames alone, because the rewritten frames were already counted.
  stemWritePos_.store(base + frames, std::memory_order_release);
}

// The stem gains keep their values too. Clearing everHadStems_ means the wait for new stems isn't
// counted as underruns.
void LiveStemBuffers::reset() noexcept {
  stemWritePos_.store(0, std::memory_order_release);
  stemReadPos_.store(0, std::memory_order_release);
  inputWritePos.store(0, std::memory_order_release);
  inputSampleCount.store(0, std::memory_order_release);
  everHadStems_.store(false, std::memory_order_release);
  underruns_.store(0, std::memory_order_relaxed);
  reportPending_.store(false, std::memory_order_release);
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
