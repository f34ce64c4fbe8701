#include "VideoCompositor.h"

#include <QFileInfo>
#include <QPromise>
#include <algorithm>
#include <condition_variable>
#include <malloc.h>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>

#include "ExportFailure.h"
#include "ExportPipeline.h"
#include "ExportPlan.h"
#include "FrameComposer.h"
#include "PartialExportFile.h"
#include "log/Logger.h"

namespace pelorin::editor {

namespace fs = std::filesystem;

QString errorDescription(CompositorError error) {
  switch (error) {
    case CompositorError::noClips: return QStringLiteral("No hay clips para exportar");
    case CompositorError::destinationIsSource:
      return QStringLiteral("No se puede exportar sobre uno de los archivos de origen");
    case CompositorError::destinationInUse:
      return QStringLiteral("Otra exportación está escribiendo ese archivo. Elige otro nombre o espera a que termine");
    case CompositorError::noPicture: return QStringLiteral("El primer clip no tiene imagen");
    case CompositorError::cancelled: return QStringLiteral("Exportación cancelada");
  }
  return {};
}

CompositorFailure::CompositorFailure(CompositorError error)
    : std::runtime_error(errorDescription(error).toStdString()), error_(error) {}

// One export, shared by its compositor and its worker; the worker may outlive
// the compositor.
struct VideoCompositor::Job {
  QPromise<QString> promise;
  ExportInput input;
  QString outputPath;
  QString target;  // exportKey(outputPath), taken while the export runs
  std::mutex mutex;  // guards `owner` and orders a cancel against the final rename
  VideoCompositor* owner = nullptr;

  // Runs `change` on the owner's thread while the owner lives.
  template <typename Change>
  void post(Change change) {
    std::lock_guard lock(mutex);
    if (!owner) return;
    QMetaObject::invokeMethod(owner, [owner = owner, change] { change(*owner); }, Qt::QueuedConnection);
  }
  void cancel(bool forgetOwner) {
    std::lock_guard lock(mutex);
    input.cancelled->store(true);
    if (forgetOwner) owner = nullptr;
  }
};

namespace {

const log::Logger& logger() {
  static const log::Logger instance("VideoCompositor");
  return instance;
}

// The exports whose workers are still running, in the whole program. Never
// destroyed: a worker may still end after the program's objects are gone.
struct RunningExports {
  std::mutex mutex;
  std::condition_variable ended;
  std::vector<std::shared_ptr<std::atomic<bool>>> cancelFlags;
  std::vector<QString> targets;  // the files they write (exportKey)
  std::function<void()> startHook;
};

RunningExports& running() {
  static auto* instance = new RunningExports;
  return *instance;
}

bool sameFile(const QString& a, const QString& b) {
  const QFileInfo left(a), right(b);
  if (left.exists() && right.exists()) return left.canonicalFilePath() == right.canonicalFilePath();
  return left.absoluteFilePath() == right.absoluteFilePath();
}

// The file an export writes, the same for every spelling of its folder.
QString exportKey(const QString& path) {
  const QFileInfo file(path);
  const QString folder = QFileInfo(file.absolutePath()).canonicalFilePath();
  return (folder.isEmpty() ? file.absolutePath() : folder) + QLatin1Char('/') + file.fileName();
}

QFuture<QString> failed(const std::exception_ptr& error) {
  QPromise<QString> promise;
  promise.start();
  promise.setException(error);
  promise.finish();
  return promise.future();
}

}  // namespace

std::optional<CompositorError> exportRefusal(const std::vector<VideoClip>& clips, const ExportSettings& settings,
                                             const QString& outputPath) {
  // An export must never destroy what it reads.
  for (const VideoClip& clip : clips)
    if (sameFile(clip.url.toLocalFile(), outputPath)) return CompositorError::destinationIsSource;
  if (settings.backgroundType() == BackgroundType::image && settings.backgroundImageURL().isLocalFile() &&
      sameFile(settings.backgroundImageURL().toLocalFile(), outputPath))
    return CompositorError::destinationIsSource;
  // Two exports to one file would each replace the other's at its end.
  RunningExports& all = running();
  std::lock_guard lock(all.mutex);
  if (std::find(all.targets.begin(), all.targets.end(), exportKey(outputPath)) != all.targets.end())
    return CompositorError::destinationInUse;
  return std::nullopt;
}

bool cancelAllExports(std::chrono::milliseconds timeout) {
  RunningExports& all = running();
  std::unique_lock lock(all.mutex);
  for (const auto& flag : all.cancelFlags) flag->store(true);
  return all.ended.wait_for(lock, timeout, [&] { return all.cancelFlags.empty(); });
}

void setExportStartHook(std::function<void()> hook) {
  std::lock_guard lock(running().mutex);
  running().startHook = std::move(hook);
}

VideoCompositor::VideoCompositor(QObject* parent) : QObject(parent) {}

VideoCompositor::~VideoCompositor() {
  for (const auto& job : jobs_) job->cancel(true);
}

QFuture<QString> VideoCompositor::exportTimeline(std::vector<VideoClip> clips, std::vector<ImageOverlay> overlays,
                                                 const QString& outputPath, ExportSettings* settings) {
  if (clips.empty()) return failed(std::make_exception_ptr(CompositorFailure(CompositorError::noClips)));
  if (const auto refusal = exportRefusal(clips, *settings, outputPath))
    return failed(std::make_exception_ptr(CompositorFailure(*refusal)));
  const auto plan = planExport(clips, settings->resolution(), settings->padding(), settings->framerate(),
                               settings->autoZoomLevel());
  if (!plan) return failed(std::make_exception_ptr(CompositorFailure(CompositorError::noPicture)));

  setExporting(true);
  setProgress(0);

  auto job = std::make_shared<Job>();
  job->owner = this;
  job->outputPath = outputPath;
  job->target = exportKey(outputPath);
  job->input.clips = std::move(clips);
  job->input.plan = *plan;
  job->input.codec = settings->codec();
  job->input.autoZoom = settings->autoZoomEnabled();
  // Made on the main thread, where the settings live; used for every frame.
  job->input.background = FrameComposer::renderBackground(plan->canvas.width(), plan->canvas.height(), *settings);
  job->input.overlays = FrameComposer::prepareOverlays(overlays);
  // The sidebar may change the corner radius and the shadow during an export;
  // the frames composed after a change follow it.
  auto look = job->input.look;
  look->cornerRadius = settings->cornerRadius();
  look->shadowEnabled = settings->shadowEnabled();
  lookConnections_.push_back(connect(settings, &ExportSettings::cornerRadiusChanged, this,
                                     [look, settings] { look->cornerRadius = settings->cornerRadius(); }));
  lookConnections_.push_back(connect(settings, &ExportSettings::shadowEnabledChanged, this,
                                     [look, settings] { look->shadowEnabled = settings->shadowEnabled(); }));
  job->promise.start();
  QFuture<QString> future = job->promise.future();
  jobs_.push_back(job);
  {
    // Exports start on the main thread only, so nothing took the file since
    // the refusal was asked.
    std::lock_guard lock(running().mutex);
    running().cancelFlags.push_back(job->input.cancelled);
    running().targets.push_back(job->target);
  }
  std::thread(&VideoCompositor::run, job).detach();
  return future;
}

void VideoCompositor::run(std::shared_ptr<Job> job) {
  const fs::path target = job->outputPath.toStdString();
  const QString chosenName = QFileInfo(job->outputPath).fileName();
  try {
    // Files a killed program left behind go before a new one is made.
    PartialExportFile::removeStale(target.parent_path());
    std::optional<PartialExportFile> partial;
    try {
      partial.emplace(target);
    } catch (const std::system_error& error) {
      throw ExportStageError(ExportStage::createFile, error.code().value(), error.what());
    }
    std::function<void()> hook;
    {
      std::lock_guard lock(running().mutex);
      hook = running().startHook;
    }
    if (hook) hook();
    const long frames = runExportPipeline(job->input, partial->path(), [job](double value) {
      job->post([value](VideoCompositor& owner) { owner.setProgress(value); });
    });
    {
      std::lock_guard lock(job->mutex);
      if (*job->input.cancelled) throw ExportCancelled();
      try {
        partial->commit();
      } catch (const std::system_error& error) {
        throw ExportStageError(ExportStage::save, error.code().value(), error.what());
      }
    }
    // Posted before the future's result, so observers see 1 before the end.
    job->post([](VideoCompositor& owner) { owner.setProgress(1); });
    logger().info("Composite export done: %ldx%ld, clips=%ld, frames=%ld",
                  static_cast<long>(job->input.plan.canvas.width()), static_cast<long>(job->input.plan.canvas.height()),
                  static_cast<long>(job->input.clips.size()), frames);
    job->promise.addResult(job->outputPath);
  } catch (const ExportCancelled&) {
    logger().info("Export to %s cancelled", qPrintable(job->outputPath));
    job->promise.setException(std::make_exception_ptr(CompositorFailure(CompositorError::cancelled)));
  } catch (const ExportStageError& error) {
    logger().error("Export to %s failed: %s", qPrintable(job->outputPath), error.what());
    job->promise.setException(std::make_exception_ptr(ExportFailure(exportFailureText(error, chosenName))));
  } catch (...) {
    job->promise.setException(std::current_exception());
  }
  {
    // The file is free before anyone hears the export ended.
    std::lock_guard lock(running().mutex);
    if (const auto it = std::find(running().targets.begin(), running().targets.end(), job->target);
        it != running().targets.end())
      running().targets.erase(it);
  }
  job->promise.finish();
  job->post([job](VideoCompositor& owner) { owner.ended(job); });
  // The export's frame buffers and encoder memory go back to the system, so
  // repeated exports do not pile up freed memory in the allocator's heaps.
  malloc_trim(0);
  // Last: the program's end may be waiting for this export's file to go.
  RunningExports& all = running();
  {
    std::lock_guard lock(all.mutex);
    std::erase(all.cancelFlags, job->input.cancelled);
  }
  all.ended.notify_all();
}

void VideoCompositor::ended(const std::shared_ptr<Job>& job) {
  std::erase(jobs_, job);
  if (!jobs_.empty()) return;
  for (const auto& connection : lookConnections_) disconnect(connection);
  lookConnections_.clear();
  setExporting(false);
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
