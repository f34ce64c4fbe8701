/*
 * Takes one still frame, from the portal stream if the filter carries a chosen source, otherwise
 * over an X connection opened just for this call.
 */
#include "Screenshot.h"

#include "FrameGrabber.h"
#include "PortalFrameReader.h"
#include "XcbConnection.h"

namespace pelorin::capture {

VideoFrame captureImage(const ContentFilter& filter, const StreamConfiguration& configuration) {
  if (const DesktopSource* chosen = filter.desktopSource())
    return PortalFrameReader(chosen->stream, configuration).grab();
  XcbConnection connection;
  FrameGrabber grabber(connection, filter, configuration);
  return grabber.grab();
}

}  // namespace pelorin::capture
