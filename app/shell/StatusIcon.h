#pragma once
// The status item's image: a small waveform drawn in one colour, so it fits
// light and dark panels alike.
#include <QIcon>

namespace pelorin::shell {

QIcon waveformIcon();

}  // namespace pelorin::shell
