#pragma once
// Follows the cursor while a screen recording runs: every 16 ms, on a queue
// of its own, the pointer position normalised to the captured area (kept
// when within 10 % outside it, clamped to the area), and the times of left
// and right button presses, both on a clock that stands still while paused.
// On stop it writes the sidecar beside the video.
//
// start, pause, resume and stop come from one thread (the recorder's);
// samples and clicks arrive on threads of their own and meet under a lock.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "CaptureTypes.h"
#include "CursorTrack.h"
#include "PointerEvents.h"
#include "log/Logger.h"
#include "queue/DispatchQueue.h"
#include "queue/MainQueue.h"

namespace pelorin::recording {

class CursorTracker {
 public:
  using Clock = std::function<double()>;  // seconds, monotonic
  using PointerSource = std::function<std::optional<capture::Point>()>;
  // How often the pointer is sampled: about one sample a frame at 60 fps.
  static constexpr std::chrono::milliseconds kSampleInterval{16};

  // Defaults: the monotonic host clock, the display's pointer, and a
  // background queue of the tracker's own that samples on time. With
  // `sampleQueue`, samples are taken on that queue's timer instead.
  explicit CursorTracker(Clock clock = {}, PointerSource pointer = {}, MainQueue* sampleQueue = nullptr);
  ~CursorTracker();
  CursorTracker(const CursorTracker&) = delete;
  CursorTracker& operator=(const CursorTracker&) = delete;

  // The area in root coordinates; an empty area starts nothing. A take
  // whose pointer comes from elsewhere (a desktop-chosen source's stream
  // reports it in its own pixels) gives `pointer` for this run; without
  // `watchClicks` no button presses are watched.
  void start(const capture::Rect& captureRect, PointerSource pointer = {}, bool watchClicks = true);
  void pause();
  void resume();
  // Stops sampling and, when there are samples, writes the sidecar of
  // `videoPath` (failures are logged, the video is not affected).
  void stop(const std::filesystem::path& videoPath);

  // The current run's data so far.
  CursorTrack track() const;
  bool isRunning() const { return queue_ != nullptr || sampleTimer_ != 0; }

  // What a timer tick and a button press do; public so tests can drive them.
  void recordSample();
  void recordClick();

 private:
  std::optional<std::pair<double, double>> sampleCursor();

  Clock clock_;
  PointerSource pointer_;
  PointerSource runPointer_;  // this run's, when it has its own
  std::unique_ptr<capture::PointerReader> reader_;  // used on the queue only
  capture::Rect captureRect_;
  mutable std::mutex lock_;
  std::vector<CursorSample> samples_;
  std::vector<double> clicks_;
  double startTime_ = 0;
  double pausedAccumulated_ = 0;
  double pauseStart_ = 0;
  bool paused_ = false;
  std::unique_ptr<DispatchQueue> queue_;
  DispatchQueue::TimerId timer_ = 0;
  MainQueue* sampleQueue_ = nullptr;
  MainQueue::TimerId sampleTimer_ = 0;  // on sampleQueue_
  std::unique_ptr<capture::ButtonPressMonitor> clickMonitor_;
  log::Logger log_{"CursorTracking"};
};

}  // namespace pelorin::recording
