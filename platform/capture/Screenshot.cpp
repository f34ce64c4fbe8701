#include "Screenshot.h"

#include "FrameGrabber.h"
#include "XcbConnection.h"

namespace pelorin::capture {

VideoFrame captureImage(const ContentFilter& filter, const StreamConfiguration& configuration) {
  XcbConnection connection;
  FrameGrabber grabber(connection, filter, configuration);
  return grabber.grab();
}

}  // namespace pelorin::capture
