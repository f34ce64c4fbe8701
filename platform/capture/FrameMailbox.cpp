/*
 * Trades three slot indices through one atomic cell, so each slot belongs to the producer, the
 * reader or the middle.
 */
#include "FrameMailbox.h"

namespace pelorin::capture {

FrameMailbox::FrameMailbox(int width, int height) : width_(width), height_(height) {
  for (Slot& slot : slots_) {
    slot.bgra.assign(std::size_t(width) * height * 4, 0);
    slot.width = width;
    slot.height = height;
  }
}

void FrameMailbox::publish() {
  slots_[back_].sequence = ++published_;
  back_ = middle_.exchange(back_ | kFresh, std::memory_order_acq_rel) & 3;
  anyPublished_.store(true, std::memory_order_release);
}

const FrameMailbox::Slot* FrameMailbox::read() {
  // Without the fresh bit the middle slot is no newer than the front one, so it is not swapped in.
  if (middle_.load(std::memory_order_acquire) & kFresh)
    front_ = middle_.exchange(front_, std::memory_order_acq_rel) & 3;
  const Slot& slot = slots_[front_];
  return slot.sequence ? &slot : nullptr;
}

}  // namespace pelorin::capture
