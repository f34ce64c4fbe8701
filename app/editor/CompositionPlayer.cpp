/*
 * Plays an item built from segments by deriving the position from a clock and asking a decoder
 * thread for the picture there. Requests wait in single-place slots under mutex_; decodeLoop()
 * takes them, decodes without the lock and posts results back through the queue, where the picture
 * or sound is installed. A generation number, raised by each replaceItem(), marks requests and
 * results, so those of an earlier item are dropped. Sound follows the position and may arrive
 * after playback has begun.
 */
#include "CompositionPlayer.h"

#include <algorithm>

namespace pelorin::editor {

namespace {
// Integer division gives 16,666,666 ns, just under a sixtieth of a second.
constexpr auto kFrameInterval = std::chrono::nanoseconds(1'000'000'000 / 60);

double toSeconds(MainQueue::Duration d) { return std::chrono::duration<double>(d).count(); }
}  // namespace

CompositionPlayer::CompositionPlayer(MainQueue& queue, QObject* parent)
    : QObject(parent), queue_(queue), decoder_([this] { decodeLoop(); }) {}

CompositionPlayer::~CompositionPlayer() {
  *alive_ = false;
  stopTicking();
  for (const auto& [id, timer] : observers_) queue_.cancel(timer);
  {
    // Setting quit_ under the mutex keeps the decoder from missing the wake-up between testing its
    // condition and going to sleep. The join then waits for any decode still running.
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  wake_.notify_all();
  decoder_.join();
}

void CompositionPlayer::setSoundOutput(sim::AudioSystem* system, sim::AudioClock& clock) {
  if (sound_) sound_->stop();
  sound_ = std::make_unique<PreviewSound>(system, clock);
}

void CompositionPlayer::replaceItem(std::vector<PlayerSegment> segments) {
  pause();
  std::optional<std::vector<PlayerSegment>> forSound;
  if (sound_) {
    sound_->install({});
    // Copied here because the segments are moved into the frame source below.
    if (!segments.empty()) forSound = segments;
  }
  auto source = segments.empty() ? nullptr : std::make_shared<FrameSource>(std::move(segments));
  hasItem_ = source != nullptr;
  duration_ = source ? source->duration() : 0;
  anchorSeconds_ = 0;
  frame_ = QImage();
  ++generation_;
  {
    std::lock_guard lock(mutex_);
    source_ = std::move(source);
    // The decoder compares against this copy, which the mutex guards; generation_ itself is read
    // and written without the lock.
    sourceGeneration_ = generation_;
    pending_.reset();
    soundRequest_.reset();
    if (forSound) soundRequest_.emplace(generation_, std::move(*forSound));
  }
  emit frameChanged();
  emit timeChanged();
  if (hasItem_) requestFrame(0);
}

double CompositionPlayer::currentTime() const {
  if (!playing_) return anchorSeconds_;
  // Position is the anchor plus the time since it was set: anchored at 2 s, 1.5 s later it is 3.5
  // s, held at the duration. No tick count is involved, so late ticks cause no drift.
  return std::min(anchorSeconds_ + toSeconds(queue_.now() - anchorClock_), duration_);
}

void CompositionPlayer::play() {
  if (!hasItem_ || playing_) return;
  anchorClock_ = queue_.now();
  playing_ = true;
  if (sound_) sound_->start(anchorSeconds_);
  tickTimer_ = queue_.repeatEvery(kFrameInterval, [this, alive = std::weak_ptr<bool>(alive_)] {
    if (alive.lock()) onTick();
  });
}

void CompositionPlayer::pause() {
  if (!playing_) return;
  // Must come before playing_ is cleared, after which currentTime() would return the old anchor
  // and lose the time played.
  anchorSeconds_ = currentTime();
  playing_ = false;
  stopTicking();
  if (sound_) sound_->stop();
}

void CompositionPlayer::stopTicking() {
  if (tickTimer_) queue_.cancel(tickTimer_);
  tickTimer_ = 0;
}

void CompositionPlayer::seek(double seconds) {
  if (!hasItem_) return;
  // Written as a negation so that NaN, like a negative time, becomes 0.
  if (!(seconds >= 0)) seconds = 0;
  seconds = std::min(seconds, duration_);
  anchorSeconds_ = seconds;
  anchorClock_ = queue_.now();
  if (playing_ && sound_) sound_->start(seconds);
  emit timeChanged();
  requestFrame(seconds);
}

void CompositionPlayer::onTick() {
  const double now = currentTime();
  if (now >= duration_) {
    pause();
    anchorSeconds_ = duration_;
    requestFrame(duration_);
    emit timeChanged();
    // Emitted last, when the player is already paused at the end, so a handler may seek and play
    // again at once.
    emit playbackEnded();
    return;
  }
  requestFrame(now);
}

CompositionPlayer::ObserverId CompositionPlayer::addPeriodicTimeObserver(std::chrono::nanoseconds interval,
                                                                         std::function<void(double)> tick) {
  const ObserverId id = nextObserver_++;
  // Observers run on their own timers, independent of playback: while paused they keep reporting
  // the anchor.
  observers_[id] = queue_.repeatEvery(interval, [this, tick = std::move(tick), alive = std::weak_ptr<bool>(alive_)] {
    if (alive.lock()) tick(currentTime());
  });
  return id;
}

void CompositionPlayer::removeTimeObserver(ObserverId id) {
  const auto it = observers_.find(id);
  if (it == observers_.end()) return;
  queue_.cancel(it->second);
  observers_.erase(it);
}

void CompositionPlayer::requestFrame(double seconds) {
  {
    std::lock_guard lock(mutex_);
    pending_ = Request{generation_, seconds};  // replaces a request not yet taken
  }
  wake_.notify_one();
}

void CompositionPlayer::installSound(std::uint64_t generation, PreviewSound::Decoded decoded) {
  if (generation != generation_ || !sound_) return;
  sound_->install(std::move(decoded));
  // Sound decoded during playback joins at the current position rather than at the start.
  if (playing_) sound_->start(currentTime());
  emit soundChanged();
}

void CompositionPlayer::decodeLoop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return quit_ || pending_ || soundRequest_; });
    if (quit_) return;
    // Sound goes before a waiting picture. Afterwards the loop returns to the wait, which passes
    // at once if a picture request is pending.
    if (soundRequest_) {
      auto [generation, segments] = std::move(*soundRequest_);
      soundRequest_.reset();
      lock.unlock();
      PreviewSound::Decoded decoded = PreviewSound::decode(segments);
      lock.lock();
      queue_.post([this, generation, decoded = std::move(decoded), alive = std::weak_ptr<bool>(alive_)]() mutable {
        if (alive.lock()) installSound(generation, std::move(decoded));
      });
      continue;
    }
    const Request request = *pending_;
    pending_.reset();
    if (request.generation != sourceGeneration_ || !source_) continue;
    // Decoded without the lock, so newer requests can replace this one
    // meanwhile; the source stays alive even if a new item replaces it.
    const std::shared_ptr<FrameSource> source = source_;
    lock.unlock();
    QImage picture = source->frameAt(request.seconds);
    lock.lock();
    // The item may have been replaced while the lock was released, so a picture of the old one is
    // discarded here.
    if (request.generation != sourceGeneration_) continue;
    queue_.post([this, picture = std::move(picture), generation = request.generation,
                 alive = std::weak_ptr<bool>(alive_)] {
      // Checked once more because a replacement can also happen between posting and running; the
      // weak pointer covers a player destroyed in that gap.
      if (!alive.lock() || generation != generation_) return;
      frame_ = picture;
      ++decodesCompleted_;
      emit frameChanged();
    });
  }
}

}  // namespace pelorin::editor
