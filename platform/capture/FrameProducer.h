#pragma once
// Where a running capture takes its frames from: the X server's pixels, or
// the stream of a source the desktop's portal handed over. A capture asks
// for one frame each time a slot of its frame clock falls due.
#include <cstdint>
#include <vector>

#include "CaptureTypes.h"

namespace pelorin::capture {

class FrameProducer {
 public:
  virtual ~FrameProducer() = default;
  // The picture as it is now, at the configured size. Throws CaptureError
  // when the content can no longer be read (the capture then stops).
  virtual VideoFrame grab() = 0;
  // Gives a grabbed frame's pixels back for a later frame.
  virtual void recycle(std::vector<std::uint8_t>&& pixels) = 0;
};

}  // namespace pelorin::capture
