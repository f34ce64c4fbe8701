#pragma once
// What every capture path does to a frame once it has the pixels: draws a
// cursor image in, and fits the picture to the configured size (stretched,
// or kept in its aspect ratio with black bars when the configuration scales
// to fit). Nearest-neighbour: enough for previews and for a picture whose
// size changed in the middle of a take.
#include <cstdint>
#include <vector>

#include "CaptureTypes.h"

namespace pelorin::capture {

// A premultiplied ARGB cursor image (one 32-bit value a pixel, rows top to
// bottom) drawn with its top-left corner at (left, top) of a BGRA picture.
void blendCursor(std::uint8_t* bgra, int width, int height, const std::uint32_t* argb, int cursorWidth,
                 int cursorHeight, int left, int top);

// `pixels` (BGRA, tightly packed, width x height) as a frame of the
// configured size (or its own size where the configuration gives none).
// `spare` is memory to reuse for a scaled picture; what `pixels` or `spare`
// held and the frame does not keep is handed back through `unused`.
VideoFrame fitToConfiguration(std::vector<std::uint8_t>&& pixels, int width, int height,
                              const StreamConfiguration& configuration, std::vector<std::uint8_t>&& spare,
                              std::vector<std::uint8_t>& unused);

}  // namespace pelorin::capture
