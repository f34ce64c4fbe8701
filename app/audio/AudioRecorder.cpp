/*
 * Keeps the state of a take and signals its changes: a confirmed panel leads to beginTake(), and
 * stopRecording() passes file and duration to the callback.
 */
#include "AudioRecorder.h"

namespace pelorin::audio {

AudioRecorder::AudioRecorder(QObject* parent) : QObject(parent) {}

void AudioRecorder::startRecording() {
  if (!runSavePanel) return;
  if (const std::optional<QUrl> file = runSavePanel()) beginTake(*file);
}

void AudioRecorder::beginTake(const QUrl& file) {
  fileUrl_ = file;
  if (duration_ != 0) {
    duration_ = 0;
    emit durationChanged();
  }
  if (!isRecording_) {
    isRecording_ = true;
    emit isRecordingChanged();
  }
}

void AudioRecorder::stopRecording() {
  if (!isRecording_) return;
  isRecording_ = false;
  emit isRecordingChanged();
  if (isPaused_) {
    isPaused_ = false;
    emit isPausedChanged();
  }
  // Comes last, after the flags are cleared and their signals sent.
  if (onRecordingStopped) onRecordingStopped(fileUrl_, duration_);
}

}  // namespace pelorin::audio
