#pragma once
// The live stem separator as the program observes it: the switch, the
// published state of the inference side, and the mix of the four stems
// (presets, gains, mutes) that the render thread applies through the cached
// per-stem gains. The audio engine owns one for the program's lifetime.
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <array>
#include <filesystem>
#include <memory>
#include <optional>

#include "LiveSeparator.h"
#include "LiveStemTypes.h"

namespace pelorin::stems {

class StemSeparator : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool isEnabled READ isEnabled WRITE setEnabled NOTIFY isEnabledChanged)
  Q_PROPERTY(bool isProcessing READ isProcessing NOTIFY isProcessingChanged)
  Q_PROPERTY(bool isModelLoaded READ isModelLoaded NOTIFY isModelLoadedChanged)
  Q_PROPERTY(bool hasStemsAvailable READ hasStemsAvailable NOTIFY hasStemsAvailableChanged)
  Q_PROPERTY(double inferenceTimeMs READ inferenceTimeMs NOTIFY inferenceTimeMsChanged)
  Q_PROPERTY(QVariantMap stemGains READ stemGainsMap WRITE setStemGainsMap NOTIFY stemGainsChanged)
  Q_PROPERTY(QVariantMap stemMuted READ stemMutedMap WRITE setStemMutedMap NOTIFY stemMutedChanged)
  Q_PROPERTY(QString currentPreset READ currentPresetName WRITE setCurrentPresetName NOTIFY currentPresetChanged)

 public:
  // The four-stem network "Demucs.onnx" is looked up among the resources.
  explicit StemSeparator(MainQueue& mainQueue, QObject* parent = nullptr);
  // With an explicit model path (none: the model is missing) and console.
  StemSeparator(MainQueue& mainQueue, std::optional<std::filesystem::path> modelPath,
                LiveSeparator::Console console, QObject* parent = nullptr);
  ~StemSeparator() override;

  bool isEnabled() const { return isEnabled_; }
  void setEnabled(bool enabled);
  bool isProcessing() const { return isProcessing_; }
  bool isModelLoaded() const { return isModelLoaded_; }
  bool hasStemsAvailable() const { return hasStemsAvailable_; }
  double inferenceTimeMs() const { return inferenceTimeMs_; }

  float stemGain(Stem stem) const { return gains_[index(stem)]; }
  void setStemGain(Stem stem, float gain);
  bool isStemMuted(Stem stem) const { return muted_[index(stem)]; }
  void setStemMuted(Stem stem, bool muted);
  void setAllGains(float gain);
  void setAllMuted(bool muted);

  StemPreset currentPreset() const { return currentPreset_; }
  // Stores the preset and applies it, also when it is the current one.
  void setCurrentPreset(StemPreset preset);
  // Records the preset without applying it (the panel's mute button).
  void recordPreset(StemPreset preset);

  QVariantMap stemGainsMap() const;
  void setStemGainsMap(const QVariantMap& gains);
  QVariantMap stemMutedMap() const;
  void setStemMutedMap(const QVariantMap& muted);
  QString currentPresetName() const { return QString::fromUtf8(rawValue(currentPreset_).data()); }
  void setCurrentPresetName(const QString& name);
  // recordPreset by raw value, for the panel's mute buttons.
  Q_INVOKABLE void recordPresetName(const QString& name);

  // The gain the render thread applies to a stem: 0 when muted.
  float cachedGain(Stem stem) { return core_->buffers().stemGain(static_cast<std::uint32_t>(index(stem))); }

  audio::LiveStemBuffers& buffers() { return core_->buffers(); }
  LiveSeparator& core() { return *core_; }
  bool everHadStems() const { return core_->buffers().everHadStems(); }

 signals:
  void isEnabledChanged();
  void isProcessingChanged();
  void isModelLoadedChanged();
  void hasStemsAvailableChanged();
  void inferenceTimeMsChanged();
  void stemGainsChanged();
  void stemMutedChanged();
  void currentPresetChanged();

 private:
  void updateGainCache();
  void setProcessing(bool processing);
  void setHasStemsAvailable(bool available);
  void finishRun(double milliseconds);

  bool isEnabled_ = false;
  bool isProcessing_ = false;
  bool isModelLoaded_ = false;
  bool hasStemsAvailable_ = false;
  double inferenceTimeMs_ = 0;
  std::array<float, 4> gains_ = {1, 1, 1, 1};
  std::array<bool, 4> muted_ = {false, false, false, false};
  StemPreset currentPreset_ = StemPreset::all;
  std::unique_ptr<LiveSeparator> core_;
};

}  // namespace pelorin::stems
