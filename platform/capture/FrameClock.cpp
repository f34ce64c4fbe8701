/*
 * Hands out each slot of a fixed schedule at most once and counts the slots passed over.
 */
#include "FrameClock.h"

#include <algorithm>

namespace pelorin::capture {

FrameClock::FrameClock(std::int64_t startNanos, std::int64_t intervalNanos)
    : start_(startNanos), interval_(std::max<std::int64_t>(intervalNanos, 1)) {}

std::optional<std::int64_t> FrameClock::take(std::int64_t nowNanos) {
  if (nowNanos < start_) return std::nullopt;
  const std::int64_t slot = (nowNanos - start_) / interval_;
  if (slot <= lastSlot_) return std::nullopt;
  // With lastSlot_ 2, taking slot 5 adds 2, for slots 3 and 4.
  missed_ += slot - lastSlot_ - 1;
  lastSlot_ = slot;
  return start_ + slot * interval_;
}

}  // namespace pelorin::capture
