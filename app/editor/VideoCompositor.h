#pragma once
// Exports the editor's timeline as a new MPEG-4 movie: the clips cut to their
// trims and laid end to end, every frame redrawn on the styled canvas (see
// FrameComposer), the clips' sound re-encoded as AAC. The export runs on a
// worker thread with a video pump and an audio pump of its own; progress and
// the exporting flag change on the main thread.
//
// The file is written beside the target under a temporary name and renamed
// over the target only once the writer has finished, so a failed export never
// leaves half a file, and an export can never overwrite one of its sources.
#include <QFuture>
#include <QObject>
#include <QPointer>
#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "ExportSettings.h"
#include "ImageOverlay.h"
#include "VideoClip.h"

namespace pelorin::editor {

enum class CompositorError { noClips, destinationIsSource, noPicture };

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
  ~VideoCompositor() override;  // waits for a running export

  double progress() const { return progress_; }
  bool isExporting() const { return isExporting_; }

  // Called on the main thread. Resolves with the output path once the file is
  // complete; fails with CompositorFailure or the media layer's MediaError.
  QFuture<QString> exportTimeline(std::vector<VideoClip> clips, std::vector<ImageOverlay> overlays,
                                  const QString& outputPath, ExportSettings* settings);

 signals:
  void progressChanged();
  void isExportingChanged();

 private:
  struct Job;
  void run(std::shared_ptr<Job> job);
  void setProgress(double value);
  void setExporting(bool value);
  void postProgress(double value);

  double progress_ = 0;
  bool isExporting_ = false;
  std::thread worker_;
};

}  // namespace pelorin::editor
