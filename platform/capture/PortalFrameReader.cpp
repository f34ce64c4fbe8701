/*
 * Copies the stream's newest picture into a reused buffer and fits it to the configured size.
 * Buffers circulate: a grab takes them from the spares, and recycle puts back both what fitting
 * left over and what the caller returns.
 */
#include "PortalFrameReader.h"

#include "FrameScaling.h"
#include "PipeWireVideoStream.h"

namespace pelorin::capture {

PortalFrameReader::PortalFrameReader(std::shared_ptr<PipeWireVideoStream> stream, StreamConfiguration configuration)
    : stream_(std::move(stream)), configuration_(configuration) {}

std::vector<std::uint8_t> PortalFrameReader::spare() {
  if (spares_.empty()) return {};
  std::vector<std::uint8_t> pixels = std::move(spares_.back());
  spares_.pop_back();
  return pixels;
}

void PortalFrameReader::recycle(std::vector<std::uint8_t>&& pixels) {
  // A buffer without storage saves no allocation, and a fourth spare is simply freed.
  if (pixels.capacity() == 0 || spares_.size() >= 3) return;
  spares_.push_back(std::move(pixels));
}

VideoFrame PortalFrameReader::grab() {
  if (const auto reason = stream_->ended()) throw CaptureError(*reason);
  std::vector<std::uint8_t> pixels = spare();
  const auto picture = stream_->copyLatest(pixels, configuration_.showsCursor);
  if (!picture) {
    // The buffer goes back before the throw, so repeated grabs ahead of the first picture keep its
    // storage.
    recycle(std::move(pixels));
    throw CaptureError("The desktop sent no picture of the screen");
  }
  std::vector<std::uint8_t> unused;
  VideoFrame frame = fitToConfiguration(std::move(pixels), picture->width, picture->height, configuration_, spare(),
                                        unused);
  recycle(std::move(unused));
  return frame;
}

}  // namespace pelorin::capture
