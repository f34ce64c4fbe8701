#pragma once
// Two complete equalizers for the left and the right channel with the stereo
// and link switches, edited by the stereo equalizer panel. The render path
// never runs them.
#include <QObject>
#include <memory>

#include "Equalizer.h"

namespace pelorin::audio {

class StereoEqualizer : public QObject {
  Q_OBJECT
  Q_PROPERTY(pelorin::audio::Equalizer* leftEqualizer READ leftEqualizer CONSTANT)
  Q_PROPERTY(pelorin::audio::Equalizer* rightEqualizer READ rightEqualizer CONSTANT)
  Q_PROPERTY(bool isStereoMode READ isStereoMode WRITE setStereoMode NOTIFY isStereoModeChanged)
  Q_PROPERTY(bool linkedBands READ linkedBands WRITE setLinkedBands NOTIFY linkedBandsChanged)

 public:
  explicit StereoEqualizer(QObject* parent = nullptr);

  Equalizer* leftEqualizer() const { return left_.get(); }
  Equalizer* rightEqualizer() const { return right_.get(); }
  bool isStereoMode() const { return isStereoMode_; }
  void setStereoMode(bool on);
  bool linkedBands() const { return linkedBands_; }
  void setLinkedBands(bool linked);

 signals:
  void isStereoModeChanged();
  void linkedBandsChanged();

 private:
  std::unique_ptr<Equalizer> left_ = std::make_unique<Equalizer>();
  std::unique_ptr<Equalizer> right_ = std::make_unique<Equalizer>();
  bool isStereoMode_ = false;
  bool linkedBands_ = true;
};

}  // namespace pelorin::audio
