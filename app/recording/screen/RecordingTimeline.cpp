/*
 * Turns host clock stamps into file times by subtracting the first accepted stamp and the total of
 * the finished pauses, all under one lock.
 */
#include "RecordingTimeline.h"

namespace pelorin::recording {

void RecordingTimeline::pause(std::int64_t hostNanos) {
  std::lock_guard guard(lock_);
  if (paused_) return;
  paused_ = true;
  pauseStart_ = hostNanos;
}

void RecordingTimeline::resume(std::int64_t hostNanos) {
  std::lock_guard guard(lock_);
  if (!paused_) return;
  paused_ = false;
  // A pause before the first sample moves time zero instead: nothing to cut.
  if (base_ && pauseStart_ && hostNanos > *pauseStart_) pausedTotal_ += hostNanos - *pauseStart_;
  pauseStart_.reset();
  lastResume_ = hostNanos;
}

bool RecordingTimeline::isPaused() const {
  std::lock_guard guard(lock_);
  return paused_;
}

bool RecordingTimeline::started() const {
  std::lock_guard guard(lock_);
  return base_.has_value();
}

std::optional<std::int64_t> RecordingTimeline::place(std::int64_t hostNanos) {
  std::lock_guard guard(lock_);
  if (paused_ || hostNanos < lastResume_) return std::nullopt;
  if (!base_) base_ = hostNanos;
  // With time zero at 100, a pause at 300 and a resume at 500, pausedTotal_ is 200 and a sample
  // stamped 600 lands at 300.
  const std::int64_t placed = hostNanos - *base_ - pausedTotal_;
  if (placed < 0) return std::nullopt;
  return placed;
}

}  // namespace pelorin::recording
