/*
 * Mirrors the live separator's state in notifying properties and turns gains, mutes and presets
 * into one effective gain per stem in the core's buffers. News from the core arrives through the
 * three callbacks set up in the constructor. Changes of the mix go the other way: gains_ or muted_
 * is written first, then the cached gains, and the signal comes last, so a slot sees the new mix.
 * Gain and mute setters signal on each call, the state setters only on a change.
 */
#include "StemSeparator.h"

#include "core/Resources.h"

namespace pelorin::stems {

StemSeparator::StemSeparator(MainQueue& mainQueue, QObject* parent)
    : StemSeparator(mainQueue, findResource("Demucs", "onnx"), LiveSeparator::printToStandardOutput, parent) {}

StemSeparator::StemSeparator(MainQueue& mainQueue, std::optional<std::filesystem::path> modelPath,
                             LiveSeparator::Console console, QObject* parent)
    : QObject(parent) {
  // The callbacks hold a bare this. core_ is owned here and declared last, so it is destroyed
  // before the fields they write.
  LiveSeparator::Callbacks callbacks;
  callbacks.modelLoaded = [this] {
    if (isModelLoaded_) return;
    isModelLoaded_ = true;
    emit isModelLoadedChanged();
  };
  callbacks.processingChanged = [this](bool processing) { setProcessing(processing); };
  callbacks.runFinished = [this](double ms) { finishRun(ms); };
  core_ = std::make_unique<LiveSeparator>(mainQueue, std::move(modelPath), std::move(callbacks), std::move(console));
}

StemSeparator::~StemSeparator() = default;

void StemSeparator::setEnabled(bool enabled) {
  if (isEnabled_ == enabled) return;
  isEnabled_ = enabled;
  core_->setEnabled(enabled);
  // Switching in either direction drops the flag; it turns true again when the core next reports a
  // finished run.
  setHasStemsAvailable(false);
  emit isEnabledChanged();
}

void StemSeparator::setProcessing(bool processing) {
  if (isProcessing_ == processing) return;
  isProcessing_ = processing;
  emit isProcessingChanged();
}

void StemSeparator::setHasStemsAvailable(bool available) {
  if (hasStemsAvailable_ == available) return;
  hasStemsAvailable_ = available;
  emit hasStemsAvailableChanged();
}

// Two runs of equal length signal the time once, but the second still marks the stems as
// available.
void StemSeparator::finishRun(double milliseconds) {
  if (inferenceTimeMs_ != milliseconds) {
    inferenceTimeMs_ = milliseconds;
    emit inferenceTimeMsChanged();
  }
  setHasStemsAvailable(true);
}

// The mute is applied here and leaves gains_ alone: a stem at 0.5 is cached as 0 while muted and
// as 0.5 again once unmuted.
void StemSeparator::updateGainCache() {
  for (Stem stem : kAllStems) {
    const std::size_t i = index(stem);
    core_->buffers().setStemGain(static_cast<std::uint32_t>(i), muted_[i] ? 0.0f : gains_[i]);
  }
}

void StemSeparator::setStemGain(Stem stem, float gain) {
  gains_[index(stem)] = gain;
  updateGainCache();
  emit stemGainsChanged();
}

void StemSeparator::setStemMuted(Stem stem, bool muted) {
  muted_[index(stem)] = muted;
  updateGainCache();
  emit stemMutedChanged();
}

void StemSeparator::setAllGains(float gain) {
  for (Stem stem : kAllStems) setStemGain(stem, gain);
}

void StemSeparator::setAllMuted(bool muted) {
  for (Stem stem : kAllStems) setStemMuted(stem, muted);
}

void StemSeparator::setCurrentPreset(StemPreset preset) {
  // Recorded before the mix changes, so a slot on currentPresetChanged still reads the old gains
  // and mutes.
  recordPreset(preset);
  // Mutes everything first, then opens one stem. The other stems keep their stored gains, so
  // unmuting one by hand brings back its earlier level.
  auto solo = [this](Stem stem) {
    setAllMuted(true);
    setStemMuted(stem, false);
    setStemGain(stem, 1.0f);
  };
  switch (preset) {
    case StemPreset::all:
      setAllGains(1.0f);
      setAllMuted(false);
      break;
    case StemPreset::karaoke:
    case StemPreset::instrumental:
      setAllGains(1.0f);
      setAllMuted(false);
      setStemMuted(Stem::vocals, true);
      break;
    case StemPreset::vocals: solo(Stem::vocals); break;
    case StemPreset::drums: solo(Stem::drums); break;
    case StemPreset::bass: solo(Stem::bass); break;
  }
}

void StemSeparator::recordPreset(StemPreset preset) {
  if (currentPreset_ == preset) return;
  currentPreset_ = preset;
  emit currentPresetChanged();
}

QVariantMap StemSeparator::stemGainsMap() const {
  QVariantMap map;
  for (Stem stem : kAllStems) map.insert(QString::fromUtf8(rawValue(stem).data()), gains_[index(stem)]);
  return map;
}

// The default covers only a missing key: a value that does not convert to a number becomes 0.
// Unknown keys are ignored, and the whole map gives one signal.
void StemSeparator::setStemGainsMap(const QVariantMap& gains) {
  // A stem missing from the map reads as gain 1.0.
  for (Stem stem : kAllStems) gains_[index(stem)] = gains.value(QString::fromUtf8(rawValue(stem).data()), 1.0).toFloat();
  updateGainCache();
  emit stemGainsChanged();
}

QVariantMap StemSeparator::stemMutedMap() const {
  QVariantMap map;
  for (Stem stem : kAllStems) map.insert(QString::fromUtf8(rawValue(stem).data()), muted_[index(stem)]);
  return map;
}

void StemSeparator::setStemMutedMap(const QVariantMap& muted) {
  for (Stem stem : kAllStems) muted_[index(stem)] = muted.value(QString::fromUtf8(rawValue(stem).data()), false).toBool();
  updateGainCache();
  emit stemMutedChanged();
}

// An unknown name changes nothing and signals nothing.
void StemSeparator::setCurrentPresetName(const QString& name) {
  if (auto preset = stemPresetFromRawValue(name.toStdString())) setCurrentPreset(*preset);
}

void StemSeparator::recordPresetName(const QString& name) {
  if (auto preset = stemPresetFromRawValue(name.toStdString())) recordPreset(*preset);
}

}  // namespace pelorin::stems
