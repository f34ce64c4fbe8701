/*
 * Carries out the editor's actions on the shared timeline model and keeps the preview in step with
 * it. An edit copies the clip or overlay list, changes the copy and sets it back whole, so the
 * timeline's signals, forwarded from here, announce the result. Clip edits then call
 * refreshPreview, which updates the aspect and gives the player a new list of segments; overlay
 * edits leave the player alone. Clip loading and export run through futures whose watchers bring
 * the results back to this object.
 */
#include "EditorViewModel.h"

#include <QFileInfo>
#include <QFutureWatcher>
#include <QImageReader>
#include <QVariantMap>
#include <exception>

#include "ClipLoader.h"
#include "EditorRules.h"
#include "MediaError.h"
#include "hal/AudioSystem.h"

namespace pelorin::editor {
namespace {

// Loads the files one after the other off the main thread and hands the
// clips that loaded, in the files' order, to `done` on the main thread.
void loadClipsInOrder(QObject* context, QList<QUrl> urls, std::vector<VideoClip> loaded,
                      std::function<void(std::vector<VideoClip>)> done) {
  // The recursion ends here. With no URLs at all, `done` runs at once, before the caller's next
  // statement.
  if (urls.isEmpty()) return done(std::move(loaded));
  const QUrl next = urls.takeFirst();
  // Parented to the context, so destroying the view model also drops the watcher and `done` is not
  // called on a dead object.
  auto* watcher = new QFutureWatcher<std::optional<VideoClip>>(context);
  QObject::connect(watcher, &QFutureWatcherBase::finished, context,
                   [context, watcher, urls, loaded = std::move(loaded), done = std::move(done)]() mutable {
                     // A file that gives no clip is skipped and the chain goes on: of a, b and c
                     // with b unreadable, `done` receives a and c.
                     if (auto clip = watcher->result()) loaded.push_back(*clip);
                     // Deletion is deferred because this code runs inside the watcher's own
                     // signal.
                     watcher->deleteLater();
                     loadClipsInOrder(context, urls, std::move(loaded), std::move(done));
                   });
  // Set after the connect, so that a future which is already finished still reports to the
  // handler.
  watcher->setFuture(loadClip(next));
}

QString idText(const QUuid& id) { return id.toString(QUuid::WithoutBraces); }

}  // namespace

EditorViewModel::EditorViewModel(QUrl initialVideoURL, TimelineModel* timeline, MainQueue& queue,
                                 EditorDialogs dialogs, QObject* parent)
    : QObject(parent),
      initialVideoURL_(std::move(initialVideoURL)),
      timeline_(timeline),
      queue_(queue),
      dialogs_(std::move(dialogs)),
      compositor_(std::make_unique<VideoCompositor>()) {
  // Forwarded because the overlays and clipCount properties notify through this object's signals,
  // while their values are read from the timeline.
  connect(timeline_, &TimelineModel::overlaysChanged, this, &EditorViewModel::overlaysChanged);
  connect(timeline_, &TimelineModel::clipsChanged, this, &EditorViewModel::clipsChanged);
}

EditorViewModel::~EditorViewModel() { *alive_ = false; }

QString EditorViewModel::selectedOverlayId() const {
  return selectedOverlayID_ ? idText(*selectedOverlayID_) : QString();
}

// Empty text clears the selection. Choosing the current overlay again emits nothing, which lets
// dragOverlay call this on every move.
void EditorViewModel::selectOverlay(const QString& id) {
  std::optional<QUuid> next;
  if (!id.isEmpty()) next = QUuid(id);
  if (next == selectedOverlayID_) return;
  selectedOverlayID_ = next;
  emit selectionChanged();
}

// The rectangles are fractions of the video area, so the view has to multiply them by the fitted
// size before drawing.
QVariantList EditorViewModel::overlays() const {
  QVariantList list;
  for (const ImageOverlay& overlay : timeline_->overlays()) {
    list.append(QVariantMap{{"id", idText(overlay.id)},
                            {"name", QFileInfo(overlay.url.path()).fileName()},
                            {"x", overlay.rect.x()},
                            {"y", overlay.rect.y()},
                            {"width", overlay.rect.width()},
                            {"height", overlay.rect.height()},
                            {"opacity", overlay.opacity}});
  }
  return list;
}

QSizeF EditorViewModel::fittedVideoSize(double width, double height, double padding) const {
  return rules::fittedVideoSize(width, height, padding, videoAspect_);
}

void EditorViewModel::setVideoAspectFromTimeline() {
  const QSizeF size = timeline_->sourceSize();
  // Falls back to 16:9 when the source has no height, as with no usable size, which also avoids
  // dividing by zero. A 1080 × 1920 source gives 0.5625.
  const double aspect = size.height() > 0 ? size.width() / size.height() : 16.0 / 9.0;
  if (aspect == videoAspect_) return;
  videoAspect_ = aspect;
  emit videoAspectChanged();
}

void EditorViewModel::loadInitialVideo() {
  // Clips already on the timeline are kept and the initial file is not loaded over them, so a
  // repeated call does no more than refresh the preview.
  if (!timeline_->clips().empty()) {
    setVideoAspectFromTimeline();
    refreshPreview();
    return;
  }
  // A file that cannot serve as a clip leaves an empty editor, silently.
  loadClipsInOrder(this, {initialVideoURL_}, {}, [this](std::vector<VideoClip> clips) {
    if (clips.empty()) return;
    timeline_->setClips(std::move(clips));
    setVideoAspectFromTimeline();
    refreshPreview();
  });
}

void EditorViewModel::addClips() {
  if (!dialogs_.chooseMovies) return;
  addClipFiles(dialogs_.chooseMovies());
}

void EditorViewModel::addClipFiles(const QList<QUrl>& urls) {
  if (urls.isEmpty()) return;
  loadClipsInOrder(this, urls, {}, [this](std::vector<VideoClip> clips) {
    if (clips.empty()) return;
    // The list is read when loading has finished, not when it was asked for, so edits made in the
    // meantime are kept and the new clips go after them.
    std::vector<VideoClip> all = timeline_->clips();
    all.insert(all.end(), clips.begin(), clips.end());
    timeline_->setClips(std::move(all));
    refreshPreview();
  });
}

// Deleting the last clip is allowed; refreshPreview then empties the player. An unknown id leaves
// the list's contents unchanged.
void EditorViewModel::deleteClip(const QString& clipId) {
  const QUuid id(clipId);
  std::vector<VideoClip> clips = timeline_->clips();
  std::erase_if(clips, [&](const VideoClip& clip) { return clip.id == id; });
  timeline_->setClips(std::move(clips));
  refreshPreview();
}

void EditorViewModel::refreshPreview() {
  setVideoAspectFromTimeline();
  if (!timeline_->clips().empty()) {
    // The preview's segments come straight from the clip list, so the
    // rebuild is immediate and the newest refresh always wins.
    rebuildPreviewComposition(timeline_->clips());
    return;
  }
  // The player is emptied but kept, so the views' pointer to it stays valid. The version still
  // rises, because an emptied preview is a change too.
  if (player_) player_->replaceItem({});
  ++compositionVersion_;
  emit compositionVersionChanged();
}

void EditorViewModel::rebuildPreviewComposition(const std::vector<VideoClip>& clips) {
  std::vector<PlayerSegment> segments;
  for (const VideoClip& clip : clips) {
    // The player is given file paths, so a clip without a local one is left out of the preview.
    if (!clip.url.isLocalFile()) continue;
    segments.push_back({clip.url.toLocalFile().toStdString(), clip.trimStart, clip.trimEnd});
  }
  const bool created = !player_;
  // The player is made on the first rebuild and reused afterwards. The sound output is attached
  // only here, so the sound system must be set before the first preview.
  if (created) {
    player_ = std::make_unique<CompositionPlayer>(queue_);
    if (soundSystem_) player_->setSoundOutput(soundSystem_, soundSystem_->clock());
  }
  player_->replaceItem(std::move(segments));
  // Announced after the segments are in place, so a view that picks up the new player finds it
  // already loaded.
  if (created) emit playerChanged();
  ++compositionVersion_;
  emit compositionVersionChanged();
}

// Called for every move, with tx and ty measured from the drag's start, not from the last move.
void EditorViewModel::dragOverlay(const QString& overlayId, double tx, double ty, double vw, double vh) {
  selectOverlay(overlayId);
  const QUuid id(overlayId);
  std::vector<ImageOverlay> overlays = timeline_->overlays();
  auto it = std::find_if(overlays.begin(), overlays.end(), [&](const ImageOverlay& o) { return o.id == id; });
  if (it == overlays.end()) return;
  // Written as a negated comparison so that NaN is turned away along with zero and negative sizes.
  if (!(vw > 0) || !(vh > 0)) return;
  // The first move of a drag freezes the overlay's origin. Later moves are added to that, not to
  // the position already moved: after translations of 10 and then 25 points the overlay is 25
  // points from its start, not 35.
  if (dragOverlayID_ != id) {
    dragOverlayID_ = id;
    dragOverlayOrigin_ = it->rect.topLeft();
  }
  const QPointF origin = rules::draggedOverlayOrigin(dragOverlayOrigin_, tx, ty, vw, vh, it->rect.size());
  it->rect.moveTopLeft(origin);
  timeline_->setOverlays(std::move(overlays));
}

// Must follow each drag. Without it the next drag of the same overlay would start from the old
// frozen origin and the overlay would jump back.
void EditorViewModel::endOverlayDrag() { dragOverlayID_.reset(); }

void EditorViewModel::addImageOverlays() {
  if (!dialogs_.chooseImages) return;
  addOverlayFiles(dialogs_.chooseImages());
}

void EditorViewModel::addOverlayFiles(const QList<QUrl>& urls) {
  std::vector<ImageOverlay> overlays = timeline_->overlays();
  std::optional<QUuid> last;
  for (const QUrl& url : urls) {
    QImageReader reader(url.toLocalFile());
    // Applies the orientation stored in the picture, so the size passed to placeOverlay is the one
    // seen: a photo stored as 4000 × 3000 with a quarter turn counts as 3000 × 4000.
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    if (image.isNull()) continue;  // not a picture: skipped without a message
    ImageOverlay overlay{QUuid::createUuid(), url, image,
                         rules::placeOverlay(image.width(), image.height(), videoAspect_), 1.0};
    last = overlay.id;
    overlays.push_back(std::move(overlay));
  }
  // No file could be read, so neither the timeline nor the selection is touched. Otherwise the
  // overlays are set in one go and the last readable one is selected.
  if (!last) return;
  timeline_->setOverlays(std::move(overlays));
  selectOverlay(idText(*last));
}

void EditorViewModel::deleteOverlay(const QString& overlayId) {
  const QUuid id(overlayId);
  std::vector<ImageOverlay> overlays = timeline_->overlays();
  std::erase_if(overlays, [&](const ImageOverlay& o) { return o.id == id; });
  timeline_->setOverlays(std::move(overlays));
  if (selectedOverlayID_ == id) selectOverlay({});
}

void EditorViewModel::setOverlayOpacity(const QString& overlayId, double opacity) {
  const QUuid id(overlayId);
  std::vector<ImageOverlay> overlays = timeline_->overlays();
  for (ImageOverlay& overlay : overlays) {
    if (overlay.id != id) continue;
    overlay.opacity = std::clamp(opacity, 0.0, 1.0);
    timeline_->setOverlays(std::move(overlays));
    // The return is required, since the list being looped over has just been moved away.
    return;
  }
}

void EditorViewModel::setExportError(std::optional<QString> error) {
  if (error == exportError_) return;
  exportError_ = std::move(error);
  emit exportErrorChanged();
}

void EditorViewModel::exportVideo() {
  if (!dialogs_.chooseExportFile) return;
  // Given to the dialog so that it can test a path while still open. It looks at the clips and
  // settings at the moment of the call and returns the reason as text, or nothing when the path is
  // acceptable.
  const auto refusal = [this](const QString& path) -> std::optional<QString> {
    if (const auto error = exportRefusal(timeline_->clips(), *settings(), path)) return errorDescription(*error);
    return std::nullopt;
  };
  const auto file = dialogs_.chooseExportFile(
      QStringLiteral("Pelorin_Export_") + exportDateStamp() + QStringLiteral(".mp4"), refusal);
  if (!file) return;  // cancelled: an earlier error stays
  exportTo(*file);
}

void EditorViewModel::exportTo(const QUrl& file) {
  // Clears the message of an earlier attempt before the new one starts.
  setExportError(std::nullopt);
  // The lists as they are now; the settings object is read live by the export.
  auto future = compositor_->exportTimeline(timeline_->clips(), timeline_->overlays(), file.toLocalFile(), settings());
  auto* watcher = new QFutureWatcher<QString>(this);
  connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
    watcher->deleteLater();
    try {
      // result() rethrows an exception the export ended with, which is why it is called inside the
      // try. On failure neither the reveal nor exportFinished happens.
      const QUrl written = QUrl::fromLocalFile(watcher->result());
      if (dialogs_.reveal) dialogs_.reveal(written);
      emit exportFinished(written);
    } catch (const media::MediaError& error) {
      setExportError(QString::fromStdString(error.localizedDescription()));
    } catch (const std::exception& error) {
      setExportError(QString::fromUtf8(error.what()));
    }
  });
  watcher->setFuture(future);
}

}  // namespace pelorin::editor
