/*
 * Each setter stores the new value before emitting, so a slot that reads the getter sees it, and a
 * slot that sets the same value again causes no further signal.
 */
#include "ScreenRecorder.h"

namespace pelorin::audio {

ScreenRecorder::ScreenRecorder(QObject* parent) : QObject(parent) {}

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

}  // namespace pelorin::audio
