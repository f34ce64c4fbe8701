// What the screen recorder does on the capture queues (hand buffers to the
// take's writer, apply the microphone gain) and its small formatting and
// disk-space helpers.
#include <sys/statvfs.h>

#include <QDateTime>
#include <algorithm>
#include <cmath>

#include "ScreenRecorder.h"

namespace pelorin::recording {

// Buffers reach a take by one of three handlers, each of which fetches the writer anew and drops
// the buffer when paused or when there is no writer. Microphone buffers also pass through the gain
// step. The remaining functions keep no state: they turn a length or the current time into text,
// or check the disk.
void ScreenRecorder::handleVideoSample(const capture::VideoFrame& frame) {
  if (isPaused_) return;
  if (auto writer = currentWriter()) writer->appendVideo(frame);
}

void ScreenRecorder::handleAudioSample(const capture::AudioBuffer& buffer) {
  if (isPaused_) return;
  if (auto writer = currentWriter()) writer->appendAudio(buffer);
}

void ScreenRecorder::handleMicrophoneSample(const capture::AudioBuffer& buffer) {
  if (isPaused_ || !micEnabled_) return;
  const float raw = micGain_;
  // NaN is caught first because clamp would pass it through; it becomes 0, so silence is written
  // and the microphone track goes on.
  const float gain = std::isnan(raw) ? 0.0f : std::clamp(raw, 0.0f, 1.0f);
  auto writer = currentWriter();
  if (!writer) return;
  if (gain >= 0.999f) {
    writer->appendMic(buffer);
  } else if (auto scaled = scaledAudioSampleBuffer(buffer, gain)) {
    writer->appendMic(*scaled);
  }
}

std::optional<capture::AudioBuffer> scaledAudioSampleBuffer(const capture::AudioBuffer& buffer, float gain) {
  // Written as a negation so that NaN is refused along with negative gains.
  if (!(gain >= 0)) return std::nullopt;
  capture::AudioBuffer scaled = buffer;
  for (float& sample : scaled.samples) sample *= gain;
  return scaled;
}

// Tenths are cut off, not rounded, and minutes run past 59: 75.48 gives "01:15.4", 3725.5 gives
// "62:05.5".
QString ScreenRecorder::formatDuration(double d) {
  const long whole = long(d);
  const int tenths = int((d - std::floor(d)) * 10);
  return QString::asprintf("%02ld:%02ld.%d", whole / 60, whole % 60, tenths);
}

QString ScreenRecorder::timestamp() {
  return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
}

// An empty result means no objection, which includes the case where the free space could not be
// read.
std::optional<QString> ScreenRecorder::checkFreeSpace(const std::filesystem::path& file) const {
  const std::filesystem::path folder = file.parent_path();
  std::optional<std::uint64_t> available;
  if (freeSpace_) {
    available = freeSpace_(folder);
  } else {
    struct statvfs stats {};
    if (statvfs(folder.c_str(), &stats) == 0) available = std::uint64_t(stats.f_bavail) * stats.f_frsize;
  }
  if (available && *available < kMinimumFreeBytes) return QString::fromUtf8(kNoSpaceMessage);
  return std::nullopt;
}

}  // namespace pelorin::recording
