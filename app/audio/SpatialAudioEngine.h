#pragma once
// The user's reverb choices ("Audio espacial"): the on/off switch, the room
// and the dry/wet mix. Every write notifies observers only when the value
// changed, and then always calls onParametersChanged, with which the audio
// engine re-applies the reverb parameters. Main thread.
#include <QObject>
#include <QString>
#include <functional>

#include "SpatialEnvironment.h"

namespace pelorin::audio {

class SpatialAudioEngine : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool isEnabled READ isEnabled WRITE setEnabled NOTIFY isEnabledChanged)
  Q_PROPERTY(QString environment READ environmentText NOTIFY environmentChanged)
  Q_PROPERTY(float dryWetMix READ dryWetMix WRITE setDryWetMix NOTIFY dryWetMixChanged)

 public:
  explicit SpatialAudioEngine(QObject* parent = nullptr);

  bool isEnabled() const { return isEnabled_; }
  void setEnabled(bool enabled);
  SpatialEnvironment environment() const { return environment_; }
  void setEnvironment(SpatialEnvironment environment);
  QString environmentText() const;
  // Percent of wet signal, not clamped here.
  float dryWetMix() const { return dryWetMix_; }
  void setDryWetMix(float mix);

  // Calls onParametersChanged; the last step of every isEnabled write, and
  // the shortcut that toggles the switch calls it too.
  void applyBypass();

  const std::function<void()>& onParametersChanged() const { return onParametersChanged_; }
  void setOnParametersChanged(std::function<void()> callback);

 Q_SIGNALS:
  void isEnabledChanged();
  void environmentChanged();
  void dryWetMixChanged();
  void onParametersChangedChanged();

 private:
  void parametersChanged();

  bool isEnabled_ = false;
  SpatialEnvironment environment_ = SpatialEnvironment::largeHall;
  float dryWetMix_ = 15.0f;
  std::function<void()> onParametersChanged_;
};

}  // namespace pelorin::audio
