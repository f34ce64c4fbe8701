/*
 * Holds the editor's timeline state and derives its lengths and source size from the clips.
 * Setters store first and then signal, so a directly connected slot already reads the new values.
 */
#include "TimelineModel.h"

#include <cmath>

namespace pelorin::editor {

namespace {
double nonNegative(double seconds) { return seconds > 0 ? seconds : 0; }  // NaN → 0 too
}  // namespace

double VideoClip::trimmedSeconds() const { return nonNegative((trimEnd - trimStart).seconds()); }

TimelineModel::TimelineModel(std::vector<VideoClip> clips, std::vector<ImageOverlay> overlays,
                             ExportSettings* settings, QObject* parent)
    : QObject(parent), clips_(std::move(clips)), overlays_(std::move(overlays)), settings_(settings) {}

void TimelineModel::setClips(std::vector<VideoClip> clips) {
  clips_ = std::move(clips);
  emit clipsChanged();
}

void TimelineModel::setOverlays(std::vector<ImageOverlay> overlays) {
  overlays_ = std::move(overlays);
  emit overlaysChanged();
}

void TimelineModel::setSettings(ExportSettings* settings) {
  // The settings are not owned: once they are deleted the QPointer reads null, and setting null
  // then emits nothing.
  if (settings_ == settings) return;
  settings_ = settings;
  emit settingsChanged();
}

double TimelineModel::totalDuration() const {
  double total = 0;
  // Negative trims are clamped per clip, so trims of 4 s and −1 s total 4, not 3.
  for (const VideoClip& clip : clips_) total += clip.trimmedSeconds();
  return total;
}

double TimelineModel::totalSourceDuration() const {
  double total = 0;
  for (const VideoClip& clip : clips_) total += nonNegative(clip.assetDuration.seconds());
  return total;
}

QSizeF TimelineModel::sourceSize() const {
  if (!clips_.empty()) {
    // Only the first clip counts; a later clip's size is not tried before the fallback.
    const QSizeF size = clips_.front().naturalSize;
    if (size.width() > 0 && size.height() > 0) return size;
  }
  return {1920, 1080};
}

}  // namespace pelorin::editor
