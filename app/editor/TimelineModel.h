#pragma once
// The editor's timeline: the clips in playback order, the image overlays and
// the window's export settings. Lives in memory only, one per editor window.
// Every write of the clips or the overlays notifies (their elements have no
// equality); the derived durations and the source size are computed on read.
#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <vector>

#include "ExportSettings.h"
#include "ImageOverlay.h"
#include "VideoClip.h"

namespace pelorin::editor {

class TimelineModel : public QObject {
  Q_OBJECT
  Q_PROPERTY(double totalDuration READ totalDuration NOTIFY clipsChanged)
  Q_PROPERTY(double totalSourceDuration READ totalSourceDuration NOTIFY clipsChanged)
  Q_PROPERTY(QSizeF sourceSize READ sourceSize NOTIFY clipsChanged)
  Q_PROPERTY(pelorin::editor::ExportSettings* settings READ settings WRITE setSettings NOTIFY settingsChanged)

 public:
  TimelineModel(std::vector<VideoClip> clips, std::vector<ImageOverlay> overlays, ExportSettings* settings,
                QObject* parent = nullptr);

  const std::vector<VideoClip>& clips() const { return clips_; }
  void setClips(std::vector<VideoClip> clips);
  const std::vector<ImageOverlay>& overlays() const { return overlays_; }
  void setOverlays(std::vector<ImageOverlay> overlays);
  ExportSettings* settings() const { return settings_; }
  void setSettings(ExportSettings* settings);

  double totalDuration() const;
  double totalSourceDuration() const;
  // The first clip's size when it has an area, else 1920 × 1080.
  QSizeF sourceSize() const;

 signals:
  void clipsChanged();
  void overlaysChanged();
  void settingsChanged();

 private:
  std::vector<VideoClip> clips_;
  std::vector<ImageOverlay> overlays_;
  QPointer<ExportSettings> settings_;
};

}  // namespace pelorin::editor
