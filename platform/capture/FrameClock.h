#pragma once
// The schedule of a running capture's frames: slot k falls due at
// start + k * interval, and a timer wakes the capture on that same schedule.
// Each wake takes the latest slot that has fallen due, unless that slot
// already has its frame, and the frame is stamped with its slot's time. So
// frames are never closer than one interval, and a wake that ran late (a
// slow grab, a busy machine) costs no later slot: the next wake still finds
// its own slot free. Only a wake later than a whole interval leaves a slot
// without a frame. A frame's stamp is earlier than its pixels by the wake's
// lateness, under one interval and usually well under a millisecond.
#include <cstdint>
#include <optional>

namespace pelorin::capture {

class FrameClock {
 public:
  // `startNanos` must not be later than the timer's first wake.
  FrameClock(std::int64_t startNanos, std::int64_t intervalNanos);

  // The time of the slot a frame taken at `nowNanos` stands for, or nullopt
  // when that slot already has its frame (or none has fallen due yet).
  std::optional<std::int64_t> take(std::int64_t nowNanos);
  // Slots that fell due before the latest taken one and got no frame.
  std::int64_t missedSlots() const { return missed_; }
  std::int64_t intervalNanos() const { return interval_; }

 private:
  std::int64_t start_;
  std::int64_t interval_;
  std::int64_t lastSlot_ = -1;
  std::int64_t missed_ = 0;
};

}  // namespace pelorin::capture
