/*
 * Stores the reverb settings and announces each change in a fixed order: the value first, then its
 * signal, then the callback. A callback that reads the getters therefore sees the new setting.
 */
#include "SpatialAudioEngine.h"

namespace pelorin::audio {

SpatialAudioEngine::SpatialAudioEngine(QObject* parent) : QObject(parent) {}

void SpatialAudioEngine::setEnabled(bool enabled) {
  if (enabled != isEnabled_) {
    isEnabled_ = enabled;
    Q_EMIT isEnabledChanged();
  }
  applyBypass();
}

void SpatialAudioEngine::setEnvironment(SpatialEnvironment environment) {
  if (environment != environment_) {
    environment_ = environment;
    Q_EMIT environmentChanged();
  }
  parametersChanged();
}

QString SpatialAudioEngine::environmentText() const {
  const auto raw = rawValue(environment_);
  return QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size()));
}

void SpatialAudioEngine::setDryWetMix(float mix) {
  // A NaN mix equals nothing, itself included, so writing NaN signals a change each time.
  if (!(mix == dryWetMix_)) {
    dryWetMix_ = mix;
    Q_EMIT dryWetMixChanged();
  }
  parametersChanged();
}

void SpatialAudioEngine::applyBypass() { parametersChanged(); }

void SpatialAudioEngine::setOnParametersChanged(std::function<void()> callback) {
  // Installing a callback does not run it; it first hears of the current settings at the next
  // write or applyBypass().
  onParametersChanged_ = std::move(callback);
  Q_EMIT onParametersChangedChanged();
}

void SpatialAudioEngine::parametersChanged() {
  if (onParametersChanged_) onParametersChanged_();
}

}  // namespace pelorin::audio
