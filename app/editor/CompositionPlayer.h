#pragma once
// Plays the editor's preview: a timeline of trimmed stretches of several
// files, on the clock of a main queue (the Qt event loop in the program, a
// manual clock in tests). Pictures are decoded on a thread of the player's
// own; seeks are exact (the frame showing at that time), and seeks asked for
// while one is still being decoded coalesce, the newest winning, so dragging
// a slider never queues up work. Playback stops at the end. With a sound
// output set, the clips' sound plays along (decoded on the same thread).
#include <QImage>
#include <QObject>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "FrameSource.h"
#include "PreviewSound.h"
#include "queue/MainQueue.h"

namespace pelorin::editor {

class CompositionPlayer : public QObject {
  Q_OBJECT

 public:
  using ObserverId = MainQueue::TimerId;

  explicit CompositionPlayer(MainQueue& queue, QObject* parent = nullptr);
  ~CompositionPlayer() override;

  // Where the preview's sound plays from now on (the default output device
  // of `system`, on `clock`'s host time); without it the preview is silent.
  void setSoundOutput(sim::AudioSystem* system, sim::AudioClock& clock);
  // Null until a sound output is set.
  PreviewSound* sound() { return sound_.get(); }

  // A new composition (or none, for an empty list): paused at 0.
  void replaceItem(std::vector<PlayerSegment> segments);
  bool hasItem() const { return hasItem_; }
  double duration() const { return duration_; }
  double currentTime() const;
  bool isPlaying() const { return playing_; }

  void play();
  void pause();
  // To `seconds` (clamped to the item), exactly.
  void seek(double seconds);

  // Calls `tick` with the current time every `interval` while the observer
  // is installed, playing or not.
  ObserverId addPeriodicTimeObserver(std::chrono::nanoseconds interval, std::function<void(double)> tick);
  void removeTimeObserver(ObserverId id);

  // The newest decoded picture (null before the first one).
  const QImage& currentFrame() const { return frame_; }
  // Decodes finished: fewer than the seeks asked for when they coalesced.
  int decodesCompleted() const { return decodesCompleted_; }

 signals:
  void frameChanged();
  void timeChanged();
  void playbackEnded();
  // The sound of the current item was decoded and installed.
  void soundChanged();

 private:
  struct Request {
    std::uint64_t generation;
    double seconds;
  };
  void requestFrame(double seconds);
  void decodeLoop();
  void onTick();
  void stopTicking();
  void installSound(std::uint64_t generation, PreviewSound::Decoded decoded);

  MainQueue& queue_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  bool hasItem_ = false;
  double duration_ = 0;
  bool playing_ = false;
  double anchorSeconds_ = 0;
  MainQueue::Duration anchorClock_{0};
  MainQueue::TimerId tickTimer_ = 0;
  QImage frame_;
  int decodesCompleted_ = 0;
  std::uint64_t generation_ = 0;
  std::map<ObserverId, MainQueue::TimerId> observers_;
  std::unique_ptr<PreviewSound> sound_;
  ObserverId nextObserver_ = 1;

  // Shared with the decoder thread.
  std::mutex mutex_;
  std::condition_variable wake_;
  std::optional<Request> pending_;
  // The sound to decode for a new item, with its generation.
  std::optional<std::pair<std::uint64_t, std::vector<PlayerSegment>>> soundRequest_;
  std::shared_ptr<FrameSource> source_;
  std::uint64_t sourceGeneration_ = 0;
  bool quit_ = false;
  std::thread decoder_;
};

}  // namespace pelorin::editor
