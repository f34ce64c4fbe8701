/*
 * Passes stereo frames from one pushing thread to one popping thread through a ring addressed by
 * two frame counters that are never wound back: their difference is the fill, and each counter
 * modulo the capacity is the slot. Render stamps travel through a second ring of the same kind,
 * tied to the samples by the frame number at which their block starts. A side writes its data
 * first and then stores its counter with release order, and the other side loads that counter with
 * acquire order before it touches the data. A take calls prepare() first, then arms the tap.
 */
#include "RecordingTap.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

namespace pelorin::recording {

// At least one frame, so that the modulo by the capacity never divides by zero. Stamps are not
// kept until prepare() makes their slots.
RecordingTap::RecordingTap(std::size_t capacityFrames)
    : capacity_(std::max<std::size_t>(capacityFrames, 1)), samples_(new float[capacity_ * kChannels]()) {}

void RecordingTap::prepare(double sampleRate) {
  // Both sides use sequentially consistent order: a push that starts after
  // this store sees the tap disarmed, and one that started before is
  // waited for, so the ring can be replaced with no push inside it.
  armed_.store(false, std::memory_order_seq_cst);
  while (pushing_.load(std::memory_order_seq_cst)) std::this_thread::yield();
  // 48000 Hz gives 192000 frames. Rates below 1 count as 1.
  const auto wanted = static_cast<std::size_t>(std::ceil(std::max(sampleRate, 1.0) * kRingSeconds));
  if (wanted > capacity_) {
    samples_.reset(new float[wanted * kChannels]());
    capacity_ = wanted;
  }
  if (!stamps_) stamps_.reset(new StampSlot[kStampSlots]);
  // Only pushes were waited for above. The reader must be idle as well, since its counters are
  // moved here without asking it.
  stampWrite_.store(0, std::memory_order_relaxed);
  stampRead_.store(0, std::memory_order_relaxed);
  readIndex_.store(writeIndex_.load(std::memory_order_acquire), std::memory_order_release);
}

// The flag goes up before armed_ is read. In the other order, prepare() could find no push under
// way and replace the ring just after this one had passed the check. A refused push lowers the
// flag again, or prepare() would wait forever.
bool RecordingTap::enterPush() noexcept {
  pushing_.store(true, std::memory_order_seq_cst);
  if (armed_.load(std::memory_order_seq_cst) && capacity_ > 0) return true;
  leavePush();
  return false;
}

std::size_t RecordingTap::reserve(std::uint32_t frames, std::uint64_t& writeIndex) noexcept {
  writeIndex = writeIndex_.load(std::memory_order_relaxed);
  const std::uint64_t r = readIndex_.load(std::memory_order_acquire);
  // With a capacity of 8, write index 13 and read index 7, six frames are unread and two fit; a
  // push of five stores two and counts three as dropped.
  const std::size_t room = capacity_ - static_cast<std::size_t>(writeIndex - r);
  const std::size_t n = std::min<std::size_t>(frames, room);
  if (n < frames) dropped_.fetch_add(frames - n, std::memory_order_relaxed);
  return n;
}

void RecordingTap::recordStamp(std::uint64_t frame, RenderStamp stamp) noexcept {
  if (!stamps_ || stamp.hostNanos == 0) return;
  const std::uint64_t at = stampWrite_.load(std::memory_order_relaxed);
  // Full: the block goes unstamped rather than overwrite a stamp in use.
  if (at - stampRead_.load(std::memory_order_acquire) >= kStampSlots) return;
  stamps_[at % kStampSlots] = {frame, stamp};
  stampWrite_.store(at + 1, std::memory_order_release);
}

void RecordingTap::push(const float* interleaved, std::uint32_t frames, RenderStamp stamp) noexcept {
  if (!interleaved || frames == 0 || !enterPush()) return;
  std::uint64_t w = 0;
  const std::size_t n = reserve(frames, w);
  if (n > 0) recordStamp(w, stamp);  // published before the frames it describes
  const std::size_t at = static_cast<std::size_t>(w % capacity_);
  // The copy is split where the ring wraps: with a capacity of 8, w = 14 and n = 5, two frames go
  // to slots 6 and 7 and three to the start.
  const std::size_t first = std::min(n, capacity_ - at);
  std::memcpy(&samples_[at * kChannels], interleaved, first * kChannels * sizeof(float));
  std::memcpy(&samples_[0], interleaved + first * kChannels, (n - first) * kChannels * sizeof(float));
  writeIndex_.store(w + n, std::memory_order_release);
  leavePush();
}

// No stamp is recorded, so popBlock() counts these frames as part of the last stamped block before
// them.
void RecordingTap::pushMono(const float* mono, std::uint32_t frames) noexcept {
  if (!mono || frames == 0 || !enterPush()) return;
  std::uint64_t w = 0;
  const std::size_t n = reserve(frames, w);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t at = static_cast<std::size_t>((w + i) % capacity_) * kChannels;
    samples_[at] = mono[i];
    samples_[at + 1] = mono[i];
  }
  writeIndex_.store(w + n, std::memory_order_release);
  leavePush();
}

std::size_t RecordingTap::copyOut(float* dst, std::uint64_t r, std::size_t n) noexcept {
  if (n == 0) return 0;
  const std::size_t at = static_cast<std::size_t>(r % capacity_);
  const std::size_t first = std::min(n, capacity_ - at);
  std::memcpy(dst, &samples_[at * kChannels], first * kChannels * sizeof(float));
  std::memcpy(dst + first * kChannels, &samples_[0], (n - first) * kChannels * sizeof(float));
  // Moved only after the copy: the producer may overwrite the slots as soon as it sees the new
  // index.
  readIndex_.store(r + n, std::memory_order_release);
  return n;
}

std::uint64_t RecordingTap::settleStamps(std::uint64_t frame, std::uint64_t limit) noexcept {
  if (!stamps_) return limit;
  // With stamps at frames 0, 480 and 960, frame 500 makes the one at 480 current and the result is
  // 960, or `limit` if that is smaller. The newest stamp is never passed, and storing the new
  // position frees the slots behind it for recordStamp().
  const std::uint64_t written = stampWrite_.load(std::memory_order_acquire);
  std::uint64_t current = stampRead_.load(std::memory_order_relaxed);
  while (current + 1 < written && stamps_[(current + 1) % kStampSlots].frame <= frame) ++current;
  stampRead_.store(current, std::memory_order_release);
  if (current + 1 < written) return std::min(limit, stamps_[(current + 1) % kStampSlots].frame);
  return limit;
}

std::size_t RecordingTap::pop(float* dst, std::size_t maxFrames) noexcept {
  const std::uint64_t r = readIndex_.load(std::memory_order_relaxed);
  const std::uint64_t w = writeIndex_.load(std::memory_order_acquire);
  const std::size_t n = copyOut(dst, r, std::min<std::size_t>(maxFrames, static_cast<std::size_t>(w - r)));
  settleStamps(r + n, r + n);  // a reader of plain frames keeps the stamps from piling up
  return n;
}

std::size_t RecordingTap::popBlock(float* dst, std::size_t maxFrames, RenderStamp& stamp,
                                   std::size_t& intoBlock) noexcept {
  const std::uint64_t r = readIndex_.load(std::memory_order_relaxed);
  // Loaded before the stamps are looked at: a stamp is published ahead of its frames, so the start
  // of any stamped block below w is already visible and the read cannot run across it.
  const std::uint64_t w = writeIndex_.load(std::memory_order_acquire);
  const std::uint64_t blockEnd = settleStamps(r, w);
  stamp = {};
  intoBlock = 0;
  if (stamps_) {
    const std::uint64_t current = stampRead_.load(std::memory_order_relaxed);
    if (current < stampWrite_.load(std::memory_order_acquire)) {
      const StampSlot& slot = stamps_[current % kStampSlots];
      // A stamp that starts after r does not describe this frame, so the result stays empty. A
      // block that starts at 480 and is read from 500 gives 20.
      if (slot.frame <= r) {
        stamp = slot.stamp;
        intoBlock = static_cast<std::size_t>(r - slot.frame);
      }
    }
  }
  return copyOut(dst, r, std::min<std::size_t>(maxFrames, static_cast<std::size_t>(blockEnd - r)));
}

void RecordingTap::clear() noexcept {
  readIndex_.store(writeIndex_.load(std::memory_order_acquire), std::memory_order_release);
  // The newest stamp stays current, as after a normal read; with none recorded, the test avoids
  // going below zero.
  const std::uint64_t written = stampWrite_.load(std::memory_order_acquire);
  stampRead_.store(written > 0 ? written - 1 : 0, std::memory_order_release);
}

std::size_t RecordingTap::unreadFrames() const noexcept {
  // The read index is loaded first. In the other order, a pop in between could put it ahead of the
  // write index and wrap the difference to a huge number.
  const std::uint64_t r = readIndex_.load(std::memory_order_acquire);
  return static_cast<std::size_t>(writeIndex_.load(std::memory_order_acquire) - r);
}

}  // namespace pelorin::recording
