/*
 * Draws a cursor into a BGRA picture in place, and turns a picture into a finished frame. A
 * picture of the right size is moved through without a copy; otherwise it is sampled into the
 * spare memory, and the buffer left over goes back through unused.
 */
#include "FrameScaling.h"

#include <algorithm>
#include <cstring>

namespace pelorin::capture {

void blendCursor(std::uint8_t* bgra, int width, int height, const std::uint32_t* argb, int cursorWidth,
                 int cursorHeight, int left, int top) {
  for (int cy = 0; cy < cursorHeight; ++cy) {
    const int y = top + cy;
    if (y < 0 || y >= height) continue;
    for (int cx = 0; cx < cursorWidth; ++cx) {
      const int x = left + cx;
      if (x < 0 || x >= width) continue;
      const std::uint32_t pixel = argb[std::size_t(cy) * cursorWidth + cx];
      const std::uint32_t alpha = pixel >> 24;
      if (alpha == 0) continue;
      std::uint8_t* dst = &bgra[(std::size_t(y) * width + x) * 4];
      const std::uint8_t src[3] = {std::uint8_t(pixel), std::uint8_t(pixel >> 8), std::uint8_t(pixel >> 16)};
      // The source is premultiplied, so only the old pixel is weighted: source 100 at alpha 128
      // over 200 gives 100 + 200 * 127 / 255 = 199.
      for (int k = 0; k < 3; ++k) dst[k] = std::uint8_t(src[k] + dst[k] * (255 - alpha) / 255);
      dst[3] = 0xFF;
    }
  }
}

VideoFrame fitToConfiguration(std::vector<std::uint8_t>&& pixels, int width, int height,
                              const StreamConfiguration& configuration, std::vector<std::uint8_t>&& spare,
                              std::vector<std::uint8_t>& unused) {
  VideoFrame frame;
  frame.hostTimeNanos = hostTimeNanosNow();
  const int outW = configuration.width > 0 ? configuration.width : width;
  const int outH = configuration.height > 0 ? configuration.height : height;
  frame.width = outW;
  frame.height = outH;
  frame.bytesPerRow = outW * 4;
  if (outW == width && outH == height) {
    frame.bgra = std::move(pixels);
    unused = std::move(spare);
    return frame;
  }
  double sx = double(width) / outW, sy = double(height) / outH;
  int drawW = outW, drawH = outH, offX = 0, offY = 0;
  if (configuration.scalesToFit) {
    // The larger ratio keeps the whole picture inside: 1600 x 800 into 800 x 800 gives ratios 2
    // and 1, so 800 x 400 is drawn 200 rows down.
    const double s = std::max(sx, sy);
    sx = sy = s;
    drawW = std::max(1, int(width / s));
    drawH = std::max(1, int(height / s));
    offX = (outW - drawW) / 2;
    offY = (outH - drawH) / 2;
  }
  frame.bgra = std::move(spare);
  // Clears what an earlier frame left in the reused memory; the bars stay black, made opaque by
  // the loop below.
  frame.bgra.assign(std::size_t(outW) * outH * 4, 0);
  for (std::size_t i = 3; i < frame.bgra.size(); i += 4) frame.bgra[i] = 0xFF;
  for (int y = 0; y < drawH; ++y) {
    const int srcY = std::min(height - 1, int(y * sy));
    for (int x = 0; x < drawW; ++x) {
      const int srcX = std::min(width - 1, int(x * sx));
      std::memcpy(&frame.bgra[(std::size_t(y + offY) * outW + x + offX) * 4],
                  &pixels[(std::size_t(srcY) * width + srcX) * 4], 4);
    }
  }
  unused = std::move(pixels);
  return frame;
}

}  // namespace pelorin::capture
