#pragma once
// Frames of a source the desktop's portal chose: the newest picture its
// stream delivered, with the cursor the stream reports drawn in when asked,
// fitted to the configured size (a window resized or a monitor whose mode
// changed mid-take keeps the take's size).
#include <memory>

#include "FrameProducer.h"

namespace pelorin::capture {

class PipeWireVideoStream;

class PortalFrameReader : public FrameProducer {
 public:
  PortalFrameReader(std::shared_ptr<PipeWireVideoStream> stream, StreamConfiguration configuration);

  // Throws CaptureError once the stream has ended, or before its first picture.
  VideoFrame grab() override;
  void recycle(std::vector<std::uint8_t>&& pixels) override;

 private:
  std::vector<std::uint8_t> spare();

  std::shared_ptr<PipeWireVideoStream> stream_;
  StreamConfiguration configuration_;
  std::vector<std::vector<std::uint8_t>> spares_;
};

}  // namespace pelorin::capture
