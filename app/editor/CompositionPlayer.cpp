#include "CompositionPlayer.h"

#include <algorithm>

namespace pelorin::editor {

namespace {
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
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  wake_.notify_all();
  decoder_.join();
}

void CompositionPlayer::replaceItem(std::vector<PlayerSegment> segments) {
  pause();
  auto source = segments.empty() ? nullptr : std::make_shared<FrameSource>(std::move(segments));
  hasItem_ = source != nullptr;
  duration_ = source ? source->duration() : 0;
  anchorSeconds_ = 0;
  frame_ = QImage();
  ++generation_;
  {
    std::lock_guard lock(mutex_);
    source_ = std::move(source);
    sourceGeneration_ = generation_;
    pending_.reset();
  }
  emit frameChanged();
  emit timeChanged();
  if (hasItem_) requestFrame(0);
}

double CompositionPlayer::currentTime() const {
  if (!playing_) return anchorSeconds_;
  return std::min(anchorSeconds_ + toSeconds(queue_.now() - anchorClock_), duration_);
}

void CompositionPlayer::play() {
  if (!hasItem_ || playing_) return;
  anchorClock_ = queue_.now();
  playing_ = true;
  tickTimer_ = queue_.repeatEvery(kFrameInterval, [this, alive = std::weak_ptr<bool>(alive_)] {
    if (alive.lock()) onTick();
  });
}

void CompositionPlayer::pause() {
  if (!playing_) return;
  anchorSeconds_ = currentTime();
  playing_ = false;
  stopTicking();
}

void CompositionPlayer::stopTicking() {
  if (tickTimer_) queue_.cancel(tickTimer_);
  tickTimer_ = 0;
}

void CompositionPlayer::seek(double seconds) {
  if (!hasItem_) return;
  if (!(seconds >= 0)) seconds = 0;
  seconds = std::min(seconds, duration_);
  anchorSeconds_ = seconds;
  anchorClock_ = queue_.now();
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
    emit playbackEnded();
    return;
  }
  requestFrame(now);
}

CompositionPlayer::ObserverId CompositionPlayer::addPeriodicTimeObserver(std::chrono::nanoseconds interval,
                                                                         std::function<void(double)> tick) {
  const ObserverId id = nextObserver_++;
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

void CompositionPlayer::decodeLoop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return quit_ || pending_; });
    if (quit_) return;
    const Request request = *pending_;
    pending_.reset();
    if (request.generation != sourceGeneration_ || !source_) continue;
    // Decoded without the lock, so newer requests can replace this one
    // meanwhile; the source stays alive even if a new item replaces it.
    const std::shared_ptr<FrameSource> source = source_;
    lock.unlock();
    QImage picture = source->frameAt(request.seconds);
    lock.lock();
    if (request.generation != sourceGeneration_) continue;
    queue_.post([this, picture = std::move(picture), generation = request.generation,
                 alive = std::weak_ptr<bool>(alive_)] {
      if (!alive.lock() || generation != generation_) return;
      frame_ = picture;
      ++decodesCompleted_;
      emit frameChanged();
    });
  }
}

}  // namespace pelorin::editor
