/*
 * Allocates a PCM buffer's zero-filled planes and keeps its frame length within capacity.
 */
#include "AudioFormat.h"

#include <algorithm>
#include <stdexcept>

namespace pelorin::media {

PCMBuffer::PCMBuffer(const AudioFormat& format, std::uint32_t frameCapacity)
    : format_(format), frameCapacity_(frameCapacity) {
  if (!format.isValid()) throw std::invalid_argument("invalid audio format");
  planes_.resize(format.planeCount());
  // For 1024 stereo float frames: two planes of 4096 bytes, or one of 8192 when interleaved.
  for (auto& p : planes_) p.assign(static_cast<std::size_t>(frameCapacity) * format.bytesPerFramePerPlane(), 0);
}

void PCMBuffer::setFrameLength(std::uint32_t frames) { frameLength_ = std::min(frames, frameCapacity_); }

}  // namespace pelorin::media
