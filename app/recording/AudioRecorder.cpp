/*
 * Runs one recording take at a time, driven from the main queue. beginTake opens the file, gives
 * it to a TapFileWriter and starts a 100 ms timer, whose tick updates the duration and watches the
 * writer for errors. Both ways out, stopRecording and a write error seen by tick, go through
 * endTake, which closes the file and decides whether it is reported or removed. Outside the
 * destructor only setRecording arms or disarms the tap, so the flags and the flow of frames stay
 * in step.
 */
#include "AudioRecorder.h"

#include <QDateTime>
#include <QFileInfo>
#include <QStorageInfo>
#include <chrono>
#include <cmath>
#include <limits>

#include "FileManagerReveal.h"
#include "MediaDefaults.h"
#include "MediaReadback.h"
#include "TapFileWriter.h"

namespace pelorin::recording {

namespace {
constexpr auto kTimerInterval = std::chrono::milliseconds(100);
}  // namespace

// Both hooks can be replaced by the owner. An invalid or unready volume yields no figure, and
// checkFreeSpace lets a take start when the figure is unknown.
AudioRecorder::AudioRecorder(MainQueue& mainQueue, QObject* parent) : QObject(parent), mainQueue_(mainQueue) {
  availableSpace = [](const QString& folder) -> std::optional<qint64> {
    const QStorageInfo storage(folder);
    if (!storage.isValid() || !storage.isReady()) return std::nullopt;
    return storage.bytesAvailable();
  };
  revealInFileManager = [](const QUrl& file) { showInFileManager(file); };
}

// The timer goes first so that no tick is left scheduled, and the tap is disarmed before the
// writer built on it is destroyed. A take still running here is not reported.
AudioRecorder::~AudioRecorder() {
  if (timer_) mainQueue_.cancel(timer_);
  tap_.setArmed(false);
  writer_.reset();
}

double AudioRecorder::now() const {
  return std::chrono::duration<double>(mainQueue_.now()).count();
}

void AudioRecorder::setSelectedFormat(RecordingFormat format) {
  if (format == selectedFormat_) return;
  selectedFormat_ = format;
  emit selectedFormatChanged();
}

void AudioRecorder::setDuration(double d) {
  if (d == duration_) return;
  duration_ = d;
  emit durationChanged();
}

// Each signal goes out only when its flag really changes. The tap is set last, from the stored
// flags, so frames are taken only while recording and not paused.
void AudioRecorder::setRecording(bool recording, bool paused) {
  if (recording != isRecording_) {
    isRecording_ = recording;
    emit isRecordingChanged();
  }
  if (paused != isPaused_) {
    isPaused_ = paused;
    emit isPausedChanged();
  }
  tap_.setArmed(isRecording_ && !isPaused_);
}

void AudioRecorder::setErrorMessage(std::optional<QString> message) {
  if (message == errorMessage_) return;
  errorMessage_ = std::move(message);
  emit errorMessageChanged();
}

void AudioRecorder::startRecording() {
  if (isRecording_ || !runSavePanel) return;
  SavePanelOptions options;
  // fileExtension returns views of string literals, so data() is null-terminated, as fromLatin1
  // needs. A proposed name looks like Pelorin_2024-03-05_14-07-09.m4a.
  options.proposedFileName =
      "Pelorin_" + timestamp() + "." + QString::fromLatin1(fileExtension(selectedFormat_).data());
  options.nameFilters = {QStringLiteral("Audio (*.wav *.m4a *.aiff *.aif *.mp3 *.flac *.caf)")};
  const std::optional<QUrl> file = runSavePanel(options);
  if (!file || file->isEmpty()) return;
  beginTake(*file);
}

void AudioRecorder::beginTake(const QUrl& file) {
  if (isRecording_) return;
  setErrorMessage(std::nullopt);
  if (std::optional<QString> message = checkFreeSpace(file)) {
    setErrorMessage(message);
    log_.error("Insufficient disk space for audio recording");
    return;
  }
  std::unique_ptr<media::AudioFile> audioFile;
  try {
    // Thrown so that a non-local URL ends like a file that cannot be opened: one message, with
    // outputURL_ and the recording state left as they were.
    if (!file.isLocalFile()) throw media::MediaError("Not a local file: " + file.toString().toStdString());
    audioFile = makeAudioFileForWriting(file.toLocalFile().toStdString(), fileSettings(selectedFormat_));
  } catch (const media::MediaError& e) {
    setErrorMessage(kStartFailedMessage);
    log_.error("Error starting recording: %s", e.what());
    return;
  }
  // The ring is sized for this take's rate here, before the tap is armed.
  tap_.prepare(audioFile->processingFormat().sampleRate);
  writer_ = std::make_unique<TapFileWriter>(tap_, std::move(audioFile));
  if (outputURL_ != file) {
    outputURL_ = file;
    emit outputURLChanged();
  }
  accumulatedTime_ = 0;
  setDuration(0);
  startTime_ = now();
  setRecording(true, false);
  // The weak pointer expires with the recorder, so a callback delivered after its destruction does
  // not touch this.
  std::weak_ptr<bool> weak = alive_;
  timer_ = mainQueue_.repeatEvery(kTimerInterval, [this, weak] {
    if (weak.lock()) tick();
  });
}

void AudioRecorder::tick() {
  if (!isRecording_) return;
  // Looked at before the pause test, so a write error ends the take even while it is paused.
  if (writer_) {
    if (const auto error = writer_->error()) {
      log_.error("Error writing recording: %s", error->c_str());
      setErrorMessage(endTake());
      return;
    }
  }
  if (!startTime_ || isPaused_) return;
  setDuration(accumulatedTime_ + (now() - *startTime_));
}

void AudioRecorder::pauseRecording() {
  if (!isRecording_ || isPaused_) return;
  setRecording(true, true);
  // Adds the stretch just ended; startTime_ marks only the current one. Started at 10 s, paused at
  // 14 and resumed at 20, the sum is 4, and a tick at 21.5 shows 4 + 1.5 = 5.5.
  if (startTime_) accumulatedTime_ += now() - *startTime_;
  startTime_.reset();
}

void AudioRecorder::resumeRecording() {
  if (!isRecording_ || !isPaused_) return;
  startTime_ = now();
  setRecording(true, false);
}

void AudioRecorder::stopRecording() {
  if (!isRecording_) return;
  if (std::optional<QString> message = endTake()) setErrorMessage(message);
}

std::optional<QString> AudioRecorder::endTake() {
  double taken = duration_;
  if (timer_) mainQueue_.cancel(timer_);
  timer_ = 0;
  // Disarms the tap before finish() closes the file. With isRecording_ now false, a further tick
  // or stopRecording returns at once.
  setRecording(false, false);
  startTime_.reset();
  std::optional<std::string> error;
  if (writer_) {
    error = writer_->finish();
    writer_.reset();
  }
  if (error) log_.error("Error finishing recording: %s", error->c_str());
  if (outputURL_.isEmpty()) return error ? std::optional(kWriteFailedMessage) : std::nullopt;
  const std::filesystem::path file = outputURL_.toLocalFile().toStdString();
  std::error_code ignored;
  // Its folder may have been removed during the take: nothing to file then.
  if (!std::filesystem::exists(file, ignored)) {
    log_.error("The recording file is gone: %s", file.c_str());
    return kWriteFailedMessage;
  }
  std::optional<QString> message;
  if (error) {
    const std::optional<media::MediaTime> playable = media::playableLength(file);
    if (!playable) {
      log_.error("The recording cannot be played and is removed: %s", file.c_str());
      std::filesystem::remove(file, ignored);
      return kWriteFailedMessage;
    }
    taken = playable->seconds();  // what the file holds, not what the timer counted
    // Space is measured again, since the disk may have filled during the take; the result selects
    // the wording of the message.
    message = QString::fromUtf8(cutShortText(checkFreeSpace(outputURL_).has_value()));
  }
  if (onRecordingStopped) onRecordingStopped(outputURL_, taken);
  if (revealInFileManager) revealInFileManager(outputURL_);
  return message;
}

QString AudioRecorder::timestamp() {
  return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
}

std::optional<QString> AudioRecorder::checkFreeSpace(const QUrl& file) const {
  if (!availableSpace) return std::nullopt;
  const QString folder = QFileInfo(file.toLocalFile()).absolutePath();
  const std::optional<qint64> free = availableSpace(folder);
  if (free && *free < kMinimumFreeBytes) return kNoSpaceMessage;
  return std::nullopt;
}

QString AudioRecorder::formattedDuration() const { return formattedDuration(duration_); }

QString AudioRecorder::formattedDuration(double seconds) {
  // Negative, non-finite or absurdly long durations show as zero.
  if (!std::isfinite(seconds) || seconds < 0 || seconds >= 9.2e18) seconds = 0;
  // Digits are cut off, not rounded: 75.48 gives s = 75 and tenths = 4, shown as 01:15.4. Minutes
  // are not split into hours, so 3725 shows as 62:05.0. The upper limit above keeps this cast
  // within long long.
  const auto s = static_cast<long long>(seconds);
  const int tenths = static_cast<int>((seconds - static_cast<double>(s)) * 10);
  return QString::asprintf("%02lld:%02lld.%d", s / 60, s % 60, tenths);
}

}  // namespace pelorin::recording
