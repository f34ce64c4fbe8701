/*
 * Routes gain edits to one or both equalizers and moves whole band sets between them. The switches
 * affect later setGain() calls only: turning linking on does not level out sides that already
 * differ.
 */
#include "StereoEqualizer.h"

namespace pelorin::audio {

StereoEqualizer::StereoEqualizer(QObject* parent) : QObject(parent) {}

void StereoEqualizer::setStereoMode(bool on) {
  if (isStereoMode_ == on) return;
  isStereoMode_ = on;
  emit isStereoModeChanged();
}

void StereoEqualizer::setLinkedBands(bool linked) {
  if (linkedBands_ == linked) return;
  linkedBands_ = linked;
  emit linkedBandsChanged();
}

void StereoEqualizer::setGain(int index, Channel channel, double gain) {
  // A mirrored edit sets the same value, not the same step: with sides at 2 and 5, setting the
  // left to 3 leaves both at 3.
  const bool mirror = linkedBands_ && !isStereoMode_;
  switch (channel) {
    case Channel::left:
      left_->setGain(index, gain);
      if (mirror) right_->setGain(index, gain);
      break;
    case Channel::right:
      right_->setGain(index, gain);
      if (mirror) left_->setGain(index, gain);
      break;
    case Channel::both:
      left_->setGain(index, gain);
      right_->setGain(index, gain);
      break;
  }
}

void StereoEqualizer::copy(const Equalizer& from, Equalizer& to) {
  to.setBands(from.bands());
  to.setGlobalGain(from.globalGain());
}

void StereoEqualizer::copyToRight() { copy(*left_, *right_); }

void StereoEqualizer::copyToLeft() { copy(*right_, *left_); }

void StereoEqualizer::swapChannels() {
  // The left side's state is held by value because the copy below overwrites it before the right
  // side is written.
  const std::vector<BandConfig> keptBands = left_->bands();
  const double keptGain = left_->globalGain();
  copy(*right_, *left_);
  right_->setBands(keptBands);
  right_->setGlobalGain(keptGain);
}

}  // namespace pelorin::audio
