/*
 * Turns a timeline's clips into blocks for a view and turns clicks and drags on them back into new
 * clip lists. An edit copies the clips, changes the copy and hands it to setClips; clipsChanged is
 * forwarded as layoutChanged, on which the view reads scale, blocks and playhead again. Drags
 * arrive as repeated calls with the distance since the gesture began, followed by one end call
 * that clears the drag state. The current time comes from seeking or from a periodic observer on
 * the player.
 */
#include "TimelineStripModel.h"

#include <QFileInfo>
#include <QVariantMap>
#include <algorithm>
#include <chrono>

namespace pelorin::editor {

TimelineStripModel::TimelineStripModel(QObject* parent) : QObject(parent) {}

TimelineStripModel::~TimelineStripModel() { removeTimeObserver(); }

void TimelineStripModel::setTimeline(TimelineModel* timeline) {
  if (timeline_ == timeline) return;
  if (timeline_) disconnect(timeline_, nullptr, this, nullptr);
  timeline_ = timeline;
  if (timeline_) connect(timeline_, &TimelineModel::clipsChanged, this, &TimelineStripModel::layoutChanged);
  emit timelineChanged();
  emit layoutChanged();
}

void TimelineStripModel::setPlayer(CompositionPlayer* player) {
  if (player_ == player) return;
  // The id is valid for the old player alone, so the observer goes before player_ changes.
  removeTimeObserver();
  player_ = player;
  emit playerChanged();
}

void TimelineStripModel::setCompositionVersion(int version) {
  if (compositionVersion_ == version) return;
  compositionVersion_ = version;
  emit compositionVersionChanged();
  setCurrentTime(0);
  // One observer stays with the player across its items.
  if (timeObserver_ == 0) registerTimeObserver();
}

void TimelineStripModel::setContentWidth(double width) {
  if (contentWidth_ == width) return;
  contentWidth_ = width;
  emit layoutChanged();
}

double TimelineStripModel::pixelsPerSecond() const {
  // During a trim drag the scale of its first event stays in force, so a distance in points keeps
  // meaning the same number of seconds.
  if (dragPPS_) return *dragPPS_;
  const double total = timeline_ ? timeline_->totalSourceDuration() : 0;
  return rules::pixelsPerSecond(contentWidth_, addButtonWidth_, blockSpacing_, total);
}

QVariantList TimelineStripModel::blocks() const {
  QVariantList list;
  if (!timeline_) return list;
  const double pps = pixelsPerSecond();
  for (const VideoClip& clip : timeline_->clips()) {
    const double length = clip.trimmedSeconds();
    list.append(QVariantMap{{"id", clip.id.toString(QUuid::WithoutBraces)},
                            {"name", QFileInfo(clip.url.path()).completeBaseName()},
                            {"label", rules::durationLabel(length)},
                            {"width", rules::blockWidth(length, pps)}});
  }
  return list;
}

std::optional<rules::SplitTarget> TimelineStripModel::splitTarget() const {
  if (!timeline_) return std::nullopt;
  return rules::splitTarget(timeline_->clips(), currentTime_, minDuration_);
}

void TimelineStripModel::setCurrentTime(double seconds) {
  if (currentTime_ == seconds) return;
  currentTime_ = seconds;
  emit currentTimeChanged();
  // playheadX and canSplit depend on the time but notify through layoutChanged.
  emit layoutChanged();
}

void TimelineStripModel::seekToLocation(double x) {
  const double pps = pixelsPerSecond();
  // Written as a negation so that NaN is turned away along with zero and negative scales.
  if (!(pps > 0)) return;
  const double total = timeline_ ? timeline_->totalDuration() : 0;
  // At 20 points per second, x = 150 gives 7.5 s; with a total of 6 s it is held at 6, and an x
  // left of the track gives 0.
  const double t = std::max(std::min(x / pps, total), 0.0);
  setCurrentTime(t);
  if (player_) player_->seek(media::MediaTime::fromSeconds(t, 600).seconds());
}

void TimelineStripModel::splitAtPlayhead() {
  const auto target = splitTarget();
  if (!target) return;
  timeline_->setClips(rules::splitClips(timeline_->clips(), *target));
  emit trimChanged();
}

std::optional<std::size_t> TimelineStripModel::indexOf(const QString& clipId) const {
  if (!timeline_) return std::nullopt;
  const QUuid id(clipId);
  const auto& clips = timeline_->clips();
  for (std::size_t i = 0; i < clips.size(); ++i)
    if (clips[i].id == id) return i;
  return std::nullopt;
}

void TimelineStripModel::trimDragChanged(const QString& clipId, int edge, double translation, double pps) {
  const auto i = indexOf(clipId);
  if (!i) return;
  std::vector<VideoClip> clips = timeline_->clips();
  const VideoClip& clip = clips[*i];
  // The first event for a clip records its range and scale. Later deltas apply to that range, not
  // to the already trimmed clip: at 20 points per second, translations of 30 and then 50 mean 1.5
  // s and then 2.5 s from the start, not 4 s together.
  if (dragClipID_ != clip.id) {
    dragClipID_ = clip.id;
    dragOrigStart_ = clip.trimStart.seconds();
    dragOrigEnd_ = clip.trimEnd.seconds();
    dragPPS_ = pps;
  }
  const double p = dragPPS_.value_or(pps);
  // A scale of 0 gives no meaningful delta: the range stays as it began.
  const double delta = p > 0 ? translation / p : 0;
  clips[*i] = rules::trimmedClip(clip, edge == Leading ? rules::TrimEdge::leading : rules::TrimEdge::trailing,
                                 dragOrigStart_, dragOrigEnd_, delta, minDuration_);
  timeline_->setClips(std::move(clips));
}

void TimelineStripModel::trimDragEnded() {
  dragClipID_.reset();
  dragPPS_.reset();
  emit layoutChanged();
  emit trimChanged();
}

// Callers must have checked the timeline and both indexes; indexOf and the neighbour tests do so.
void TimelineStripModel::swap(std::size_t a, std::size_t b) {
  std::vector<VideoClip> clips = timeline_->clips();
  std::swap(clips[a], clips[b]);
  timeline_->setClips(std::move(clips));
}

void TimelineStripModel::reorderDragChanged(const QString& clipId, double translation, double pps) {
  const auto found = indexOf(clipId);
  if (!found) return;
  const std::size_t i = *found;
  const auto& clips = timeline_->clips();
  if (reorderClipID_ != clips[i].id) {
    reorderClipID_ = clips[i].id;
    reorderConsumed_ = 0;
  }
  // The part of the drag not yet used up by swaps. With a step of 104, a translation of 60 passes
  // the halfway mark of 52, so the clips swap and 104 is consumed. The rest is then -44, short of
  // -52, so the next event at the same place does not swap them back. One event makes at most one
  // swap.
  const double off = translation - reorderConsumed_;
  if (off > 0) {
    if (i + 1 < clips.size()) {
      const double step = rules::reorderStep(clips[i + 1].trimmedSeconds(), pps, blockSpacing_);
      if (off > step / 2) {
        swap(i, i + 1);
        reorderConsumed_ += step;
      }
    }
  } else if (off < 0 && i >= 1) {
    const double step = rules::reorderStep(clips[i - 1].trimmedSeconds(), pps, blockSpacing_);
    if (-off > step / 2) {
      swap(i, i - 1);
      reorderConsumed_ -= step;
    }
  }
  // Measured from the slot the clip holds after a swap, so the dragged block stays under the
  // pointer.
  reorderOffset_ = translation - reorderConsumed_;
  emit layoutChanged();
}

void TimelineStripModel::reorderDragEnded() {
  const bool wasActive = reorderClipID_.has_value();
  reorderClipID_.reset();
  reorderOffset_ = 0;
  reorderConsumed_ = 0;
  emit layoutChanged();
  // An end call without a drag that found its clip announces no edit.
  if (wasActive) emit trimChanged();
}

void TimelineStripModel::registerTimeObserver() {
  if (!player_ || timeObserver_ != 0) return;
  timeObserver_ =
      player_->addPeriodicTimeObserver(std::chrono::milliseconds(50), [this](double t) { setCurrentTime(t); });
}

void TimelineStripModel::removeTimeObserver() {
  if (timeObserver_ == 0) return;
  // The player may already be destroyed; the id is cleared either way.
  if (player_) player_->removeTimeObserver(timeObserver_);
  timeObserver_ = 0;
}

}  // namespace pelorin::editor
