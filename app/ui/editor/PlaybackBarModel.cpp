/*
 * Keeps the state behind a play button, a seek slider and two time labels, working on a player it
 * does not own. A new composition version rewinds model and player and adds the periodic observer
 * if none is running; its ticks then move the time, while togglePlayback and scrub pass the user's
 * actions on to the player. Time, length and play state share one change signal, stateChanged.
 */
#include "PlaybackBarModel.h"

#include <algorithm>
#include <chrono>

#include "EditorRules.h"

namespace pelorin::editor {

PlaybackBarModel::PlaybackBarModel(QObject* parent) : QObject(parent) {}

PlaybackBarModel::~PlaybackBarModel() { detach(); }

void PlaybackBarModel::setPlayer(CompositionPlayer* player) {
  if (player_ == player) return;
  // The observer id belongs to the old player, so it is removed before player_ changes.
  detach();
  player_ = player;
  emit playerChanged();
}

void PlaybackBarModel::setCompositionVersion(int version) {
  if (compositionVersion_ == version) return;
  compositionVersion_ = version;
  emit compositionVersionChanged();
  if (!player_) return;
  currentTime_ = 0;
  isPlaying_ = false;
  player_->seek(0);
  if (timeObserver_ == 0) attach();
  loadDuration();
  emit stateChanged();
}

// A length of 0 still gives the slider a range of 0.01, so its two ends do not coincide.
double PlaybackBarModel::sliderMaximum() const { return std::max(duration_, 0.01); }

QString PlaybackBarModel::currentText() const { return rules::playbackTime(currentTime_); }

QString PlaybackBarModel::durationText() const { return rules::playbackTime(duration_); }

void PlaybackBarModel::togglePlayback() {
  if (!player_) return;
  if (isPlaying_) {
    player_->pause();
  } else {
    // Pressing play at the very end plays the preview again from its start.
    if (currentTime_ >= duration_ - 0.1) player_->seek(0);
    player_->play();
  }
  isPlaying_ = !isPlaying_;
  emit stateChanged();
}

void PlaybackBarModel::scrub(double seconds) {
  currentTime_ = seconds;
  if (player_) player_->seek(media::MediaTime::fromSeconds(seconds, 600).seconds());
  emit stateChanged();
}

void PlaybackBarModel::attach() {
  if (!player_ || timeObserver_ != 0) return;
  loadDuration();
  timeObserver_ = player_->addPeriodicTimeObserver(std::chrono::milliseconds(50), [this](double t) { tick(t); });
  emit stateChanged();
}

void PlaybackBarModel::detach() {
  if (timeObserver_ == 0) return;
  // The QPointer is null once the player is destroyed; then there is just the id to forget.
  if (player_) player_->removeTimeObserver(timeObserver_);
  timeObserver_ = 0;
  emit stateChanged();
}

void PlaybackBarModel::loadDuration() {
  if (player_ && player_->hasItem()) duration_ = player_->duration();
}

// With a duration of 10, a tick at 9.96 clears isPlaying_.
void PlaybackBarModel::tick(double seconds) {
  currentTime_ = seconds;
  // The player runs out the last frames by itself; the button turns back.
  if (currentTime_ >= duration_ - 0.05) isPlaying_ = false;
  emit stateChanged();
}

}  // namespace pelorin::editor
