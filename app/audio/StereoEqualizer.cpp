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

}  // namespace pelorin::audio
