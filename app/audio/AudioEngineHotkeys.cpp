// The shortcut actions: the shortcut manager recognises the keys and reports
// an action on the main queue; the engine carries it out here.
#include <algorithm>

#include "AudioEngine.h"

namespace pelorin::audio {

namespace {
constexpr double kVolumeStep = 0.05;
}  // namespace

void AudioEngine::handleHotkey(HotkeyAction action) {
  switch (action) {
    case HotkeyAction::toggleEQ:
      equalizer_->setEnabled(!equalizer_->isEnabled());
      break;
    case HotkeyAction::volumeUp:
      // Unmuting writes to the device also when the engine was not muted.
      setMuted(false);
      setVolume(std::min(volume_ + kVolumeStep, maxVolume_));
      break;
    case HotkeyAction::volumeDown:
      setMuted(false);
      setVolume(std::max(volume_ - kVolumeStep, 0.0));
      break;
    case HotkeyAction::toggleMute:
      if (isMuted_) {
        setMuted(false);
        setVolume(preMuteVolume_);
        log_.info("Hotkey unmute: restored volume to %f", preMuteVolume_);
      } else {
        preMuteVolume_ = volume_;
        setMuted(true);
        log_.info("Hotkey mute: saved volume %f", preMuteVolume_);
      }
      break;
    case HotkeyAction::nextPreset:
      stepPreset(1);
      break;
    case HotkeyAction::previousPreset:
      stepPreset(-1);
      break;
    case HotkeyAction::toggleRecording:
      if (recorder_->isRecording())
        recorder_->stopRecording();
      else
        recorder_->startRecording();
      break;
    case HotkeyAction::toggleSpatialAudio:
      spatialAudio_->setEnabled(!spatialAudio_->isEnabled());
      spatialAudio_->applyBypass();
      break;
  }
}

void AudioEngine::stepPreset(int delta) {
  if (presets_.empty()) return;
  // A floored modulo in 64 bits: any stored index, negative or past the
  // end, lands on a preset that exists.
  const auto count = static_cast<long long>(presets_.size());
  const long long next = ((static_cast<long long>(currentPresetIndex_) + delta) % count + count) % count;
  setCurrentPresetIndex(static_cast<int>(next));
  const EqualizerPreset preset = presets_[static_cast<std::size_t>(currentPresetIndex_)];
  equalizer_->applyPreset(preset);
}

}  // namespace pelorin::audio
