/*
 * Signals the switch only on a real change; flipping it leaves the stem buffers untouched.
 */
#include "StemSeparator.h"

namespace pelorin::audio {

StemSeparator::StemSeparator(QObject* parent) : QObject(parent) {}

void StemSeparator::setEnabled(bool enabled) {
  if (isEnabled_ == enabled) return;
  isEnabled_ = enabled;
  emit isEnabledChanged();
}

}  // namespace pelorin::audio
