#pragma once
// The clock of a screen recording's file: one time base for picture and
// sound. The first accepted sample of either kind is time zero for both, and
// each pause is measured once, on the host clock the samples are stamped
// with, and cut from both tracks alike; so sound and picture stay together
// however late one of them starts or resumes.
//
// Thread-safe: the capture queues ask, the recorder pauses and resumes.
#include <cstdint>
#include <mutex>
#include <optional>

namespace pelorin::recording {

class RecordingTimeline {
 public:
  // While paused every sample is dropped.
  void pause(std::int64_t hostNanos);
  void resume(std::int64_t hostNanos);
  bool isPaused() const;

  // The sample's time in the file, or nullopt to drop it: while paused, and
  // for samples stamped before the last resume or before time zero (taken
  // during a pause or before the first sample, delivered late).
  std::optional<std::int64_t> place(std::int64_t hostNanos);
  // Whether the file's time zero has been set (by the first accepted sample).
  bool started() const;

 private:
  mutable std::mutex lock_;
  std::optional<std::int64_t> base_;
  std::int64_t pausedTotal_ = 0;
  std::optional<std::int64_t> pauseStart_;
  std::int64_t lastResume_ = INT64_MIN;
  bool paused_ = false;
};

}  // namespace pelorin::recording
