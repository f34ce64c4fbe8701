#pragma once
// Takes one BGRA frame of a content filter: the display's area of the root
// window, or one window's own contents through Composite (independent of
// what covers it), read through MIT-SHM when the server offers it; draws the
// cursor in from XFixes when asked and scales to the configured size.
// A frame's pixels handed back with recycle() hold the next frame, so a
// running capture allocates no frame memory after its first frames.
#include <xcb/xcb.h>

#include <memory>

#include "CaptureTypes.h"
#include "FrameProducer.h"

namespace pelorin::capture {

class XcbConnection;

class FrameGrabber : public FrameProducer {
 public:
  // Throws CaptureError when the server lacks what the filter needs.
  FrameGrabber(XcbConnection& connection, ContentFilter filter, StreamConfiguration configuration);
  ~FrameGrabber() override;
  FrameGrabber(const FrameGrabber&) = delete;
  FrameGrabber& operator=(const FrameGrabber&) = delete;

  // Throws CaptureError when the connection broke or the window is gone.
  VideoFrame grab() override;
  // Gives a grabbed frame's pixels back for a later frame.
  void recycle(std::vector<std::uint8_t>&& pixels) override;

 private:
  struct Shm;
  struct Image {
    int width = 0, height = 0, depth = 24;
    std::vector<std::uint8_t> bgra;
  };
  Image read(xcb_drawable_t drawable, int x, int y, int width, int height);
  std::vector<std::uint8_t> spare(std::size_t bytes);
  void hideExcludedWindows(Image& image, const Rect& area);
  void drawCursor(Image& image, const Rect& area);
  VideoFrame scaled(Image&& image);

  XcbConnection& x_;
  ContentFilter filter_;
  StreamConfiguration configuration_;
  std::unique_ptr<Shm> shm_;
  bool hasXFixes_ = false;
  bool redirectedRoot_ = false;
  std::vector<std::vector<std::uint8_t>> spares_;
};

}  // namespace pelorin::capture
