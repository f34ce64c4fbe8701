#pragma once
// The parametric equalizer model: bands, global gain and on/off switch, edited
// on the main thread. Band writes and in-place band edits always notify;
// globalGain and isEnabled notify only when they change. The filters that the
// render thread runs live in the filter bank.
#include <QObject>
#include <vector>

#include "BandConfig.h"
#include "EqualizerFilterBank.h"
#include "EqualizerPreset.h"

namespace pelorin::audio {

class Equalizer : public QObject {
  Q_OBJECT
  Q_PROPERTY(double globalGain READ globalGain WRITE setGlobalGain NOTIFY globalGainChanged)
  Q_PROPERTY(bool isEnabled READ isEnabled WRITE setEnabled NOTIFY isEnabledChanged)
  Q_PROPERTY(int bandCount READ bandCount NOTIFY bandsChanged)

 public:
  explicit Equalizer(QObject* parent = nullptr);

  const std::vector<BandConfig>& bands() const { return bands_; }
  void setBands(std::vector<BandConfig> bands);
  int bandCount() const { return static_cast<int>(bands_.size()); }

  double globalGain() const { return globalGain_; }
  void setGlobalGain(double gain);
  bool isEnabled() const { return isEnabled_; }
  void setEnabled(bool enabled);

  // Invalid indices (negative, or not below the band count) are ignored.
  Q_INVOKABLE void setGain(int index, double gain);
  Q_INVOKABLE void setFrequency(int index, double frequency);
  Q_INVOKABLE void setQ(int index, double q);
  void setFilterType(int index, FilterType type);
  void addBand(const BandConfig& band);
  Q_INVOKABLE void removeBand(int index);
  void applyPreset(const EqualizerPreset& preset);

  void updateFilters();

  double sampleRate() const { return filterBank_.sampleRate(); }
  void setSampleRate(double rate) { filterBank_.setSampleRate(rate); }

  // Render thread: channel-planar buffer.
  void process(float* buffer, std::uint32_t frames, std::uint32_t channels) noexcept {
    filterBank_.process(buffer, frames, channels);
  }

  EqualizerFilterBank& filterBank() { return filterBank_; }

  static std::vector<EqualizerPreset> builtInPresets() { return audio::builtInPresets(); }

 signals:
  void bandsChanged();
  void globalGainChanged();
  void isEnabledChanged();

 private:
  template <typename Edit>
  void editBand(int index, Edit edit);

  std::vector<BandConfig> bands_;
  double globalGain_ = 0.0;
  bool isEnabled_ = true;
  EqualizerFilterBank filterBank_{48000.0};
};

}  // namespace pelorin::audio
