#pragma once
// The state of one editor window's view: the timeline it edits, the one
// preview player and the count of its rebuilt compositions, the video's
// aspect, the overlay selection and drag, the export engine and the last
// export error. Views call it for every action; nothing here is stored.
#include <QColor>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QUrl>
#include <QUuid>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

#include "CompositionPlayer.h"
#include "EditorDialogs.h"
#include "TimelineModel.h"
#include "VideoCompositor.h"
#include "queue/MainQueue.h"

namespace pelorin::editor {

class EditorViewModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the editor window")
  Q_PROPERTY(pelorin::editor::TimelineModel* timeline READ timeline CONSTANT)
  Q_PROPERTY(pelorin::editor::ExportSettings* settings READ settings CONSTANT)
  Q_PROPERTY(pelorin::editor::VideoCompositor* compositor READ compositor CONSTANT)
  Q_PROPERTY(pelorin::editor::CompositionPlayer* player READ player NOTIFY playerChanged)
  Q_PROPERTY(int compositionVersion READ compositionVersion NOTIFY compositionVersionChanged)
  Q_PROPERTY(double videoAspect READ videoAspect NOTIFY videoAspectChanged)
  Q_PROPERTY(QString exportError READ exportError NOTIFY exportErrorChanged)
  Q_PROPERTY(QString selectedOverlayId READ selectedOverlayId WRITE selectOverlay NOTIFY selectionChanged)
  Q_PROPERTY(QVariantList overlays READ overlays NOTIFY overlaysChanged)
  Q_PROPERTY(int clipCount READ clipCount NOTIFY clipsChanged)

 public:
  EditorViewModel(QUrl initialVideoURL, TimelineModel* timeline, MainQueue& queue, EditorDialogs dialogs,
                  QObject* parent = nullptr);
  ~EditorViewModel() override;

  TimelineModel* timeline() const { return timeline_; }
  ExportSettings* settings() const { return timeline_->settings(); }
  VideoCompositor* compositor() const { return compositor_.get(); }
  CompositionPlayer* player() const { return player_.get(); }
  int compositionVersion() const { return compositionVersion_; }
  double videoAspect() const { return videoAspect_; }
  QString exportError() const { return exportError_.value_or(QString()); }
  bool hasExportError() const { return exportError_.has_value(); }
  QString selectedOverlayId() const;
  void selectOverlay(const QString& id);
  QVariantList overlays() const;
  int clipCount() const { return int(timeline_->clips().size()); }
  QUrl initialVideoURL() const { return initialVideoURL_; }

  // The video area of a W × H canvas at the current padding and aspect.
  Q_INVOKABLE QSizeF fittedVideoSize(double width, double height, double padding) const;

  // Clips.
  Q_INVOKABLE void loadInitialVideo();
  Q_INVOKABLE void addClips();
  void addClipFiles(const QList<QUrl>& urls);
  Q_INVOKABLE void deleteClip(const QString& clipId);
  Q_INVOKABLE void refreshPreview();

  // Overlays on the canvas and in the sidebar.
  Q_INVOKABLE void dragOverlay(const QString& overlayId, double tx, double ty, double vw, double vh);
  Q_INVOKABLE void endOverlayDrag();
  Q_INVOKABLE void addImageOverlays();
  void addOverlayFiles(const QList<QUrl>& urls);
  Q_INVOKABLE void deleteOverlay(const QString& overlayId);
  Q_INVOKABLE void setOverlayOpacity(const QString& overlayId, double opacity);

  // Export.
  Q_INVOKABLE void exportVideo();
  void exportTo(const QUrl& file);

  EditorDialogs& dialogs() { return dialogs_; }
  // Where the preview's sound plays; without it the preview is silent.
  void setSoundSystem(sim::AudioSystem* system) { soundSystem_ = system; }

 signals:
  void playerChanged();
  void compositionVersionChanged();
  void videoAspectChanged();
  void exportErrorChanged();
  void selectionChanged();
  void overlaysChanged();
  void clipsChanged();
  // A finished export, after the reveal was asked for.
  void exportFinished(const QUrl& file);

 private:
  void setVideoAspectFromTimeline();
  void rebuildPreviewComposition(const std::vector<VideoClip>& clips);
  void setExportError(std::optional<QString> error);

  QUrl initialVideoURL_;
  QPointer<TimelineModel> timeline_;
  MainQueue& queue_;
  EditorDialogs dialogs_;
  std::unique_ptr<VideoCompositor> compositor_;
  std::unique_ptr<CompositionPlayer> player_;
  std::optional<QString> exportError_;
  double videoAspect_ = 16.0 / 9.0;
  int compositionVersion_ = 0;
  std::optional<QUuid> selectedOverlayID_;
  std::optional<QUuid> dragOverlayID_;
  QPointF dragOverlayOrigin_;
  sim::AudioSystem* soundSystem_ = nullptr;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace pelorin::editor
