#pragma once
// Two complete equalizers for the left and the right channel with the stereo
// and link switches, edited by the stereo equalizer panel. A gain edit of one
// side is mirrored to the other only while the bands are linked and the pair
// is not in stereo (separate left/right) mode. The render path never runs
// these equalizers and nothing here is stored. Main thread only.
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
  // The side an edit applies to.
  enum class Channel { left, right, both };
  Q_ENUM(Channel)

  explicit StereoEqualizer(QObject* parent = nullptr);

  Equalizer* leftEqualizer() const { return left_.get(); }
  Equalizer* rightEqualizer() const { return right_.get(); }
  bool isStereoMode() const { return isStereoMode_; }
  void setStereoMode(bool on);
  bool linkedBands() const { return linkedBands_; }
  void setLinkedBands(bool linked);

  // Sets band `index` of `channel` (no clamping; an index that is not a band
  // of a side leaves that side alone) and mirrors it by the link rule.
  Q_INVOKABLE void setGain(int index, pelorin::audio::StereoEqualizer::Channel channel, double gain);
  // Whole-side copies and the exchange: bands (ids included) and global gain.
  Q_INVOKABLE void copyToRight();
  Q_INVOKABLE void copyToLeft();
  Q_INVOKABLE void swapChannels();

 signals:
  void isStereoModeChanged();
  void linkedBandsChanged();

 private:
  static void copy(const Equalizer& from, Equalizer& to);

  std::unique_ptr<Equalizer> left_ = std::make_unique<Equalizer>();
  std::unique_ptr<Equalizer> right_ = std::make_unique<Equalizer>();
  bool isStereoMode_ = false;
  bool linkedBands_ = true;
};

using StereoChannel = StereoEqualizer::Channel;

}  // namespace pelorin::audio
