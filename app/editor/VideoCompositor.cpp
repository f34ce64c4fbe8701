#include "VideoCompositor.h"

#include <QFileInfo>
#include <QMetaObject>
#include <QPromise>
#include <QUuid>
#include <filesystem>

#include "CursorFollower.h"
#include "ExportPipeline.h"
#include "ExportPlan.h"
#include "FrameComposer.h"
#include "log/Logger.h"

namespace pelorin::editor {

namespace fs = std::filesystem;

QString errorDescription(CompositorError error) {
  switch (error) {
    case CompositorError::noClips: return QStringLiteral("No hay clips para exportar");
    case CompositorError::destinationIsSource:
      return QStringLiteral("No se puede exportar sobre uno de los archivos de origen");
    case CompositorError::noPicture: return QStringLiteral("El primer clip no tiene imagen");
  }
  return {};
}

CompositorFailure::CompositorFailure(CompositorError error)
    : std::runtime_error(errorDescription(error).toStdString()), error_(error) {}

struct VideoCompositor::Job {
  QPromise<QString> promise;
  ExportInput input;
  QString outputPath;
};

VideoCompositor::VideoCompositor(QObject* parent) : QObject(parent) {}

VideoCompositor::~VideoCompositor() {
  if (worker_.joinable()) worker_.join();
}

namespace {
bool sameFile(const QString& a, const QString& b) {
  const QFileInfo left(a), right(b);
  if (left.exists() && right.exists()) return left.canonicalFilePath() == right.canonicalFilePath();
  return left.absoluteFilePath() == right.absoluteFilePath();
}

QFuture<QString> failed(const std::exception_ptr& error) {
  QPromise<QString> promise;
  promise.start();
  promise.setException(error);
  promise.finish();
  return promise.future();
}
}  // namespace

QFuture<QString> VideoCompositor::exportTimeline(std::vector<VideoClip> clips, std::vector<ImageOverlay> overlays,
                                                 const QString& outputPath, ExportSettings* settings) {
  if (clips.empty()) return failed(std::make_exception_ptr(CompositorFailure(CompositorError::noClips)));
  // An export must never destroy what it reads.
  for (const VideoClip& clip : clips) {
    if (sameFile(clip.url.toLocalFile(), outputPath)) {
      return failed(std::make_exception_ptr(CompositorFailure(CompositorError::destinationIsSource)));
    }
  }
  if (settings->backgroundType() == BackgroundType::image && settings->backgroundImageURL().isLocalFile() &&
      sameFile(settings->backgroundImageURL().toLocalFile(), outputPath)) {
    return failed(std::make_exception_ptr(CompositorFailure(CompositorError::destinationIsSource)));
  }
  const auto plan = planExport(clips, settings->resolution(), settings->padding(), settings->framerate(),
                               settings->autoZoomLevel());
  if (!plan) return failed(std::make_exception_ptr(CompositorFailure(CompositorError::noPicture)));

  setExporting(true);
  setProgress(0);
  if (worker_.joinable()) worker_.join();  // an earlier export has already ended its work

  auto job = std::make_shared<Job>();
  job->outputPath = outputPath;
  job->input.clips = std::move(clips);
  job->input.plan = *plan;
  job->input.codec = settings->codec();
  job->input.autoZoom = settings->autoZoomEnabled();
  // Made on the main thread, where the settings live; used for every frame.
  job->input.background = FrameComposer::renderBackground(plan->canvas.width(), plan->canvas.height(), *settings);
  job->input.overlays = FrameComposer::prepareOverlays(overlays);
  // The sidebar may change the corner radius and the shadow during an export;
  // the frames composed after a change follow it.
  auto look = std::make_shared<LiveLook>();
  look->cornerRadius = settings->cornerRadius();
  look->shadowEnabled = settings->shadowEnabled();
  connect(settings, &ExportSettings::cornerRadiusChanged, this,
          [look, settings] { look->cornerRadius = settings->cornerRadius(); });
  connect(settings, &ExportSettings::shadowEnabledChanged, this,
          [look, settings] { look->shadowEnabled = settings->shadowEnabled(); });
  job->input.look = look;
  job->promise.start();
  QFuture<QString> future = job->promise.future();
  worker_ = std::thread([this, job] { run(job); });
  return future;
}

void VideoCompositor::run(std::shared_ptr<Job> job) {
  const fs::path target = job->outputPath.toStdString();
  const fs::path temporary =
      target.parent_path() / ("." + target.stem().string() + "-" +
                              QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString() + ".partial.mp4");
  try {
    const long frames = runExportPipeline(job->input, temporary, [this](double value) { postProgress(value); });
    fs::rename(temporary, target);
    // Queued before the future's result, so observers see 1 before the end.
    QMetaObject::invokeMethod(this, [this] { setProgress(1); }, Qt::QueuedConnection);
    log::Logger("VideoCompositor")
        .info("Composite export done: %ldx%ld, clips=%ld, frames=%ld", static_cast<long>(job->input.plan.canvas.width()),
              static_cast<long>(job->input.plan.canvas.height()), static_cast<long>(job->input.clips.size()), frames);
    job->promise.addResult(job->outputPath);
  } catch (...) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    job->promise.setException(std::current_exception());
  }
  job->promise.finish();
  QMetaObject::invokeMethod(this, [this] { setExporting(false); }, Qt::QueuedConnection);
}

void VideoCompositor::postProgress(double value) {
  QMetaObject::invokeMethod(this, [this, value] { setProgress(value); }, Qt::QueuedConnection);
}

void VideoCompositor::setProgress(double value) {
  if (progress_ == value) return;
  progress_ = value;
  emit progressChanged();
}

void VideoCompositor::setExporting(bool value) {
  if (isExporting_ == value) return;
  isExporting_ = value;
  emit isExportingChanged();
}

}  // namespace pelorin::editor
