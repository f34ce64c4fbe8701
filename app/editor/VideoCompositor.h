#pragma once
// Exports the editor's timeline as a new MPEG-4 movie: the clips cut to their
// trims and laid end to end, every frame redrawn on the styled canvas (see
// FrameComposer), the clips' sound re-encoded as AAC. The export runs on a
// worker thread with a video pump and an audio pump of its own; progress and
// the exporting flag change on the main thread.
//
// The file is written beside the target under a hidden temporary name (see
// PartialExportFile) and renamed over the target only once the writer has
// finished, so a failed or cancelled export never leaves half a file, and an
// export can never overwrite one of its sources. While an export runs its
// file is taken: a second export to it is refused.
//
// Nothing waits for an export on the main thread: the compositor going away
// (its window closed) cancels its export, and the worker cleans up on its own.
#include <QFuture>
#include <QMetaObject>
#include <QObject>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "ExportSettings.h"
#include "ImageOverlay.h"
#include "VideoClip.h"

namespace pelorin::editor {

enum class CompositorError { noClips, destinationIsSource, destinationInUse, noPicture, cancelled };

// Thrown through the export's future.
class CompositorFailure : public std::runtime_error {
 public:
  explicit CompositorFailure(CompositorError error);
  CompositorError error() const { return error_; }

 private:
  CompositorError error_;
};

QString errorDescription(CompositorError error);

class VideoCompositor : public QObject {
  Q_OBJECT
  Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
  Q_PROPERTY(bool isExporting READ isExporting NOTIFY isExportingChanged)

 public:
  explicit VideoCompositor(QObject* parent = nullptr);
  ~VideoCompositor() override;  // cancels a running export, without waiting for it

  double progress() const { return progress_; }
  bool isExporting() const { return isExporting_; }

  // Called on the main thread. Resolves with the output path once the file is
  // complete; fails with CompositorFailure or ExportFailure (a text for the
  // user).
  QFuture<QString> exportTimeline(std::vector<VideoClip> clips, std::vector<ImageOverlay> overlays,
                                  const QString& outputPath, ExportSettings* settings);

 signals:
  void progressChanged();
  void isExportingChanged();

 private:
  struct Job;
  static void run(std::shared_ptr<Job> job);
  void setProgress(double value);
  void setExporting(bool value);
  void ended(const std::shared_ptr<Job>& job);

  double progress_ = 0;
  bool isExporting_ = false;
  std::vector<std::shared_ptr<Job>> jobs_;  // started by this compositor, not yet ended
  std::vector<QMetaObject::Connection> lookConnections_;
};

// Why an export of `clips` to `outputPath` cannot start, if it cannot: the
// file is one the export reads (a clip, the background picture), or another
// export of the program is writing it right now. Asked by the save dialog,
// so it can say so before anything is offered, and by exportTimeline.
std::optional<CompositorError> exportRefusal(const std::vector<VideoClip>& clips, const ExportSettings& settings,
                                             const QString& outputPath);

// Every export of the program at once, for its end: cancels them all and
// waits (at most `timeout`) until their workers have removed their files.
// True when every worker ended in time.
bool cancelAllExports(std::chrono::milliseconds timeout);

// Called on each export's own thread once its file is made, before any frame;
// tests hold an export there to see that nothing on the main thread waits for
// it. Unset in the program.
void setExportStartHook(std::function<void()> hook);

}  // namespace pelorin::editor
