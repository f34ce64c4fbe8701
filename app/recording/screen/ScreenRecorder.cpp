#include "ScreenRecorder.h"

#include <QEventLoop>
#include <QMetaObject>
#include <QPointer>
#include <cmath>

#include "MediaReadback.h"
#include "PipeWireVideoStream.h"
#include "ShareableContent.h"
#include "VideoExporter.h"

namespace pelorin::recording {

namespace fs = std::filesystem;

namespace {
// Encoders want even sizes of at least 2: 1 -> 2, 3 -> 4, 1919 -> 1920.
int evenSize(long pixels) {
  if (pixels < 3) return 2;
  return int(pixels % 2 ? pixels + 1 : pixels);
}
}  // namespace

struct ScreenRecorder::TakePlan {
  capture::ContentFilter filter;
  int width, height;
  capture::Rect cursorArea;
};

ScreenRecorder::ScreenRecorder(QObject* parent)
    : QObject(parent),
      cursorTracker_(std::make_unique<CursorTracker>()),
      makeWriter_([] { return std::make_shared<VideoExporter>(); }),
      clock_(capture::hostTimeNanosNow) {
  QPointer<ScreenRecorder> self(this);
  captureSession_ = std::make_unique<ScreenCaptureSession>([self](std::function<void()> task) {
    if (self) QMetaObject::invokeMethod(self, std::move(task), Qt::QueuedConnection);
  });
  captureSession_->setDelegate(this);
  timer_.setInterval(100);
  connect(&timer_, &QTimer::timeout, this, &ScreenRecorder::tick);
  previewTimer_.setInterval(250);
  connect(&previewTimer_, &QTimer::timeout, this, [this] {
    if (isRecording_ || capturePath_ != capture::CapturePath::Portal || !selectedSource_) return;
    // Nobody looked for a while: the desktop stops sharing (and shows no
    // more that it shares); the next preview asks again, without the
    // chooser while the desktop remembers the choice.
    if (clock_() - previewAskedAt_ > std::chrono::nanoseconds(previewIdleLimit_).count()) {
      previewTimer_.stop();
      desktopSource().close();
      userChoseSource_ = false;
      return;
    }
    if (const auto chosen = desktopSource().current(desktopSourceType())) publishDesktopPreview(*chosen);
    else previewTimer_.stop();
  });
}

ScreenRecorder::~ScreenRecorder() {
  *alive_ = false;
  captureSession_->setDelegate(nullptr);
  captureSession_->stop();
  if (auto writer = currentWriter()) writer->cancel();  // an unfinished take cannot be kept
}

// --- observable setters ----------------------------------------------------------

void ScreenRecorder::setSelectedSource(std::optional<ScreenRecordingSource> source) {
  if (source) userChoseSource_ = true;
  chooseSource(std::move(source));
}

void ScreenRecorder::chooseSource(std::optional<ScreenRecordingSource> source) {
  if (selectedSource_ == source) return;
  selectedSource_ = std::move(source);
  emit selectedSourceChanged();
}

void ScreenRecorder::setIncludeMicrophone(bool include) {
  if (includeMicrophone_ == include) return;
  includeMicrophone_ = include;
  emit includeMicrophoneChanged();
}

void ScreenRecorder::setMicEnabled(bool enabled) {
  if (micEnabled_ == enabled) return;
  micEnabled_ = enabled;
  emit micEnabledChanged();
}

void ScreenRecorder::setMicGain(float gain) {
  if (micGain_ == gain) return;
  micGain_ = gain;
  emit micGainChanged();
}

void ScreenRecorder::setMicDeviceUID(std::optional<QString> uid) {
  if (micDeviceUID_ == uid) return;
  micDeviceUID_ = std::move(uid);
  emit micDeviceUIDChanged();
}

void ScreenRecorder::setErrorMessage(std::optional<QString> message) {
  if (errorMessage_ == message) return;
  errorMessage_ = std::move(message);
  emit errorMessageChanged();
}

void ScreenRecorder::setDuration(double seconds) {
  if (duration_ == seconds) return;
  duration_ = seconds;
  emit durationChanged();
}

void ScreenRecorder::setLastRecordingURL(const QUrl& url) {
  if (lastRecordingURL_ == url) return;
  lastRecordingURL_ = url;
  emit lastRecordingURLChanged();
}

std::shared_ptr<ScreenTakeWriter> ScreenRecorder::currentWriter() const {
  std::lock_guard guard(writerLock_);
  return exporter_;
}

void ScreenRecorder::setCurrentWriter(std::shared_ptr<ScreenTakeWriter> writer) {
  std::lock_guard guard(writerLock_);
  exporter_ = std::move(writer);
}

// --- start -----------------------------------------------------------------------

std::optional<ScreenRecorder::TakePlan> ScreenRecorder::planTake(const capture::ShareableContent& content) const {
  const ScreenRecordingSource& source = *selectedSource_;
  if (source.isWindow()) {
    for (const capture::Window& w : content.windows) {
      if (w.windowID != source.id()) continue;
      capture::ContentFilter filter(w);
      const auto rect = filter.contentRect();
      const long width = std::lround(rect.width * filter.pointPixelScale());
      const long height = std::lround(rect.height * filter.pointPixelScale());
      return TakePlan{filter, evenSize(width), evenSize(height), w.frame};
    }
    return std::nullopt;
  }
  for (const capture::Display& d : content.displays) {
    if (d.displayID != source.id()) continue;
    std::vector<capture::Window> excluded;
    for (const capture::Window& w : content.windows)
      if (overlayWindowNumber_ != 0 && w.windowID == overlayWindowNumber_) excluded.push_back(w);
    return TakePlan{capture::ContentFilter(d, excluded), evenSize(d.width), evenSize(d.height), d.frame};
  }
  return std::nullopt;
}

// The chosen source's stream, asking the desktop (and waiting for its
// chooser, with events turning as under the save panel) when none is open.
std::optional<ScreenRecorder::TakePlan> ScreenRecorder::planDesktopTake() {
  struct Wait {
    std::optional<std::expected<capture::DesktopSource, DesktopScreenSource::Error>> result;
    QEventLoop loop;
  };
  auto wait = std::make_shared<Wait>();
  QPointer<ScreenRecorder> self(this);
  QObject::connect(&desktopSource(), &QObject::destroyed, &wait->loop, &QEventLoop::quit);
  desktopSource().open(desktopSourceType(), [wait](std::expected<capture::DesktopSource, DesktopScreenSource::Error> r) {
    wait->result = std::move(r);
    wait->loop.quit();
  });
  if (!wait->result) wait->loop.exec();
  if (!self || !wait->result) return std::nullopt;  // gone while the chooser was open
  if (!*wait->result) {
    const auto& error = wait->result->error();
    if (error.failure == capture::ScreenCastPortal::Failure::Refused) {
      desktopFailed(error, "No screen recording permission: %s");
    } else {
      failStart(error.message, nullptr);
    }
    return std::nullopt;
  }
  const capture::DesktopSource& chosen = **wait->result;
  const auto [width, height] = chosen.stream->size();
  const int w = width > 0 ? width : chosen.width, h = height > 0 ? height : chosen.height;
  return TakePlan{capture::ContentFilter(chosen), evenSize(w), evenSize(h), capture::Rect{0, 0, double(w), double(h)}};
}

void ScreenRecorder::failStart(const QString& message, const std::shared_ptr<ScreenTakeWriter>& writer) {
  if (writer) writer->cancel();  // nothing of a take that never ran is kept
  setErrorMessage(message);
  log_.error("Failed to start screen recording: %s", message.toUtf8().constData());
}

void ScreenRecorder::startRecording() {
  if (!selectedSource_ || isRecording_ || starting_ || stopping_) return;
  starting_ = true;
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{starting_};

  setErrorMessage(std::nullopt);
  if (!runSavePanel) return;
  const auto chosen = runSavePanel(QStringLiteral("Pelorin_Screen_") + timestamp() + QStringLiteral(".mp4"));
  if (!chosen || !chosen->isLocalFile()) return;
  const fs::path file = chosen->toLocalFile().toStdString();

  log_.info("Screen recording through %s", capture::describe(capturePath_));
  std::optional<TakePlan> plan;
  if (capturePath_ == capture::CapturePath::Portal) {
    QPointer<ScreenRecorder> self(this);
    plan = planDesktopTake();
    if (!self) return;
    if (!plan) return;  // refused, failed (said so) or gone
  } else {
    if (selectedSource_->isDisplay() && prepareOverlay) prepareOverlay();
    capture::ShareableContent content;
    try {
      content = capture::fetchShareableContent(false, true);
    } catch (const std::exception& error) {
      failStart(QString::fromUtf8(error.what()), nullptr);
      return;
    }
    plan = planTake(content);
    if (!plan) return;  // the source left the screen meanwhile
  }

  if (auto message = checkFreeSpace(file)) {
    setErrorMessage(message);
    log_.error("Insufficient disk space for screen recording");
    return;
  }
  // A sidecar left from an earlier take of this name would describe the wrong video.
  std::error_code ignored;
  fs::remove(cursorSidecarPath(file), ignored);

  std::shared_ptr<ScreenTakeWriter> writer = makeWriter_ ? makeWriter_() : nullptr;
  if (!writer) {
    failStart(QStringLiteral("Setup failed: Unknown"), nullptr);
    return;
  }
  try {
    writer->start(file, plan->width, plan->height, includeMicrophone_);
  } catch (const std::exception& error) {
    setErrorMessage(QString::fromUtf8(error.what()));
    log_.error("Failed to start screen recording: %s", error.what());
    return;
  }
  setCurrentWriter(writer);
  outputURL_ = file;

  try {
    std::optional<std::string> device;
    if (micDeviceUID_) device = micDeviceUID_->toStdString();
    captureSession_->start(plan->filter, includeMicrophone_, device, plan->width, plan->height);
  } catch (const std::exception& error) {
    setCurrentWriter(nullptr);
    failStart(QString::fromUtf8(error.what()), writer);
    return;
  }
  if (const capture::DesktopSource* chosen = plan->filter.desktopSource()) {
    // The pointer as the stream reports it, in the stream's own pixels; a
    // desktop tells no one of button presses.
    cursorTracker_->start(plan->cursorArea, [stream = chosen->stream] { return stream->cursorPosition(); },
                          /*watchClicks=*/false);
  } else {
    cursorTracker_->start(plan->cursorArea);
  }

  isRecording_ = true;
  isPaused_ = false;
  accumulatedTime_ = 0;
  setDuration(0);
  startTime_ = clock_();
  timer_.start();
  emit isRecordingChanged();
  emit isPausedChanged();
  log_.info("Screen recording started: %ldx%ld", long(plan->width), long(plan->height));
}

// --- pause, resume, tick ---------------------------------------------------------------

void ScreenRecorder::pauseRecording() {
  if (!isRecording_ || isPaused_) return;
  const std::int64_t now = clock_();
  isPaused_ = true;
  if (auto writer = currentWriter()) writer->pause(now);
  cursorTracker_->pause();
  if (startTime_) {
    accumulatedTime_ += seconds(now - *startTime_);
    startTime_.reset();
  }
  emit isPausedChanged();
}

void ScreenRecorder::resumeRecording() {
  if (!isRecording_ || !isPaused_) return;
  const std::int64_t now = clock_();
  isPaused_ = false;
  if (auto writer = currentWriter()) writer->resume(now);
  cursorTracker_->resume();
  startTime_ = now;
  emit isPausedChanged();
}

void ScreenRecorder::tick() {
  if (!isRecording_) return;
  // Writing stopped (a full disk, say): end the take rather than record on for nothing.
  if (const auto writer = currentWriter(); writer && writer->failure()) {
    log_.error("Writing the recording failed: %s", writer->failure()->c_str());
    stopRecording();
    return;
  }
  // Free space is checked only at the start: a take with little room left
  // goes on until a write actually fails (above), and keeps what it wrote.
  const std::int64_t now = clock_();
  if (startTime_ && !isPaused_) setDuration(accumulatedTime_ + seconds(now - *startTime_));
}

// --- stop --------------------------------------------------------------------------

void ScreenRecorder::stopRecording() {
  if (!isRecording_ || stopping_) return;
  stopping_ = true;
  timer_.stop();
  if (outputURL_) cursorTracker_->stop(*outputURL_);
  captureSession_->stop();
  finishTake();
  isRecording_ = false;
  isPaused_ = false;
  startTime_.reset();
  setDuration(0);
  setCurrentWriter(nullptr);
  // The take is over: the desktop stops sharing until the next preview or take.
  if (capturePath_ == capture::CapturePath::Portal && desktop_) {
    previewTimer_.stop();
    desktop_->close();
  }
  stopping_ = false;
  emit isRecordingChanged();
  emit isPausedChanged();
}

// The capture has stopped: no buffer reaches the writer any more. A take is
// reported when its file was finished and is still there, or when writing
// failed but the file plays (with the length it plays, saying it was cut
// short); otherwise it is removed and the user told.
void ScreenRecorder::finishTake() {
  const auto writer = currentWriter();
  if (!writer) return;
  std::optional<std::string> failure;
  fs::path file = outputURL_.value_or(fs::path());
  try {
    file = writer->finish();
  } catch (const std::exception& error) {
    failure = error.what();
    log_.error("Error stopping recording: %s", error.what());
  }
  std::error_code ignored;
  // Its folder may have been removed during the take.
  if (file.empty() || !fs::exists(file, ignored)) {
    log_.error("The recording file is gone: %s", file.c_str());
    discardTake(writer, QString::fromUtf8(kSaveFailedText));
    return;
  }
  if (failure) {
    const std::optional<media::MediaTime> playable = media::playableLength(file);
    if (!playable) {
      log_.error("The recording cannot be played and is removed: %s", file.c_str());
      discardTake(writer, QString::fromUtf8(kSaveFailedText));
      return;
    }
    setDuration(playable->seconds());  // the shell files the take with what the file holds
    setErrorMessage(QString::fromUtf8(cutShortText(checkFreeSpace(file).has_value())));
  }
  const QUrl url = QUrl::fromLocalFile(QString::fromStdString(file.string()));
  setLastRecordingURL(url);
  if (onRecordingFinished) onRecordingFinished(url);
}

void ScreenRecorder::discardTake(const std::shared_ptr<ScreenTakeWriter>& writer, const QString& message) {
  writer->cancel();
  if (outputURL_) {
    std::error_code ignored;
    fs::remove(cursorSidecarPath(*outputURL_), ignored);
  }
  setErrorMessage(message);
}

void ScreenRecorder::handleStreamError(const capture::CaptureError& error) {
  setErrorMessage(QString::fromUtf8(error.what()));
  if (isRecording_) stopRecording();
}

}  // namespace pelorin::recording
