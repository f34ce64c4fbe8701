/*
 * Collects cursor samples and clicks for one run and writes them out when it stops. A timer, on
 * the tracker's own queue or on the given sampleQueue, calls recordSample, while the button
 * monitor calls recordClick. Both stamp their data with the clock minus the start time and the
 * paused time, under lock_. The data stays in place after stop, so track() still returns it until
 * the next start.
 */
#include "CursorTracker.h"

#include <algorithm>
#include <utility>

namespace pelorin::recording {

CursorTracker::CursorTracker(Clock clock, PointerSource pointer, MainQueue* sampleQueue)
    : clock_(std::move(clock)), pointer_(std::move(pointer)), sampleQueue_(sampleQueue) {
  if (!clock_) clock_ = [] { return double(capture::hostTimeNanosNow()) / 1e9; };
}

CursorTracker::~CursorTracker() {
  if (sampleTimer_) sampleQueue_->cancel(sampleTimer_);
  clickMonitor_.reset();
  queue_.reset();  // cancels the timer and joins
}

void CursorTracker::start(const capture::Rect& captureRect, PointerSource pointer, bool watchClicks) {
  // Written as a negated comparison so that NaN sizes are refused too. sampleCursor divides by
  // both sizes.
  if (!(captureRect.width > 0) || !(captureRect.height > 0)) return;
  // A start while running begins a new run; the old timer and monitor go.
  clickMonitor_.reset();
  queue_.reset();
  if (sampleTimer_) sampleQueue_->cancel(std::exchange(sampleTimer_, 0));
  {
    std::lock_guard guard(lock_);
    captureRect_ = captureRect;
    samples_.clear();
    clicks_.clear();
    pausedAccumulated_ = 0;
    paused_ = false;
    startTime_ = clock_();
  }
  // Set without the lock, which is possible because the earlier run's queue is gone and the new
  // timer does not exist yet.
  runPointer_ = std::move(pointer);
  if (sampleQueue_) {
    sampleTimer_ = sampleQueue_->repeatEvery(kSampleInterval, [this] { recordSample(); });
  } else {
    queue_ = std::make_unique<DispatchQueue>("com.brennick.pelorin.cursor");
    timer_ = queue_->repeatEvery(kSampleInterval, [this] { recordSample(); });
  }
  if (watchClicks) clickMonitor_ = capture::ButtonPressMonitor::start([this](capture::MouseButton) { recordClick(); });
}

void CursorTracker::recordSample() {
  double t;
  {
    // The lock is released before sampleCursor, which takes it again; std::mutex is not recursive,
    // so holding it would deadlock. The time is read before the pointer: with a start at 100, 3 s
    // of pauses and the clock at 110, t is 7.
    std::lock_guard guard(lock_);
    if (paused_) return;
    t = clock_() - startTime_ - pausedAccumulated_;
  }
  const auto position = sampleCursor();
  if (!position) return;
  std::lock_guard guard(lock_);
  samples_.push_back(CursorSample{t, position->first, position->second});
}

void CursorTracker::recordClick() {
  std::lock_guard guard(lock_);
  if (paused_) return;
  clicks_.push_back(clock_() - startTime_ - pausedAccumulated_);
}

std::optional<std::pair<double, double>> CursorTracker::sampleCursor() {
  std::optional<capture::Point> location;
  // The run's own source wins over the constructor's, and the display reader is created only when
  // neither is set.
  if (runPointer_) {
    location = runPointer_();
  } else if (pointer_) {
    location = pointer_();
  } else {
    if (!reader_) reader_ = std::make_unique<capture::PointerReader>();
    location = reader_->location();
  }
  if (!location) return std::nullopt;
  capture::Rect area;
  {
    std::lock_guard guard(lock_);
    area = captureRect_;
  }
  // With area.x = 100 and width 200, a pointer at 310 gives 1.05 and is kept as 1.0, while one at
  // 330 gives 1.15 and is dropped.
  const double u = (location->x - area.x) / area.width;
  const double v = (location->y - area.y) / area.height;
  if (u < -0.1 || u > 1.1 || v < -0.1 || v > 1.1) return std::nullopt;
  return std::pair{std::clamp(u, 0.0, 1.0), std::clamp(v, 0.0, 1.0)};
}

void CursorTracker::pause() {
  std::lock_guard guard(lock_);
  // A repeated pause must not move pauseStart_, or the time since the first one would count as
  // recorded.
  if (paused_) return;
  paused_ = true;
  pauseStart_ = clock_();
}

void CursorTracker::resume() {
  std::lock_guard guard(lock_);
  if (!paused_) return;
  paused_ = false;
  pausedAccumulated_ += clock_() - pauseStart_;
}

void CursorTracker::stop(const std::filesystem::path& videoPath) {
  if (queue_) {
    queue_->cancel(timer_);
    timer_ = 0;
  }
  if (sampleTimer_) sampleQueue_->cancel(std::exchange(sampleTimer_, 0));
  clickMonitor_.reset();
  // The queue's thread ends with it; the pointer reader was only used there.
  queue_.reset();
  reader_.reset();
  // Copied after the timers and the monitor are gone, so the sidecar holds the whole run.
  const CursorTrack data = track();
  if (data.samples.empty()) return;  // clicks alone are never written
  try {
    data.write(cursorSidecarPath(videoPath));
  } catch (const std::exception& error) {
    log_.error("Failed to write cursor sidecar: %s", error.what());
  }
}

CursorTrack CursorTracker::track() const {
  std::lock_guard guard(lock_);
  return CursorTrack{samples_, clicks_};
}

}  // namespace pelorin::recording
