#pragma once
// Paints the exported frames: the canvas background once per export, then for
// every source frame the background, the shadow, the picture fitted (and
// zoomed toward the cursor) inside a rounded rectangle, and the overlays.
// Frames are painted straight into the writer's pixel buffers (32-bit BGRA,
// premultiplied), wrapped as images without a copy.
#include <QImage>
#include <QPointF>
#include <QSize>
#include <vector>

#include "ExportSettings.h"
#include "ImageOverlay.h"
#include "ShadowMask.h"

namespace pelorin::editor {

// An overlay ready to draw: its picture decoded once per export.
struct PreparedOverlay {
  QImage image;
  QRectF rect;  // normalised to the video area, top-left origin
  double opacity = 1;
};

// What stays the same for every frame of one export.
struct FrameLayout {
  QSize canvas;
  QSize output;
};

// What changes from frame to frame.
struct FrameLook {
  double cornerRadius = 0;
  bool shadowEnabled = false;
  double zoom = 1;
  QPointF focus{0.5, 0.5};
};

class FrameComposer {
 public:
  // The canvas background for `settings`, or a null image when no image of
  // that size can be made. Gradients run from the canvas's top-left corner to
  // its bottom-right corner whatever the preset's own points.
  static QImage renderBackground(int width, int height, const ExportSettings& settings);

  // The overlays with a usable picture, in order.
  static std::vector<PreparedOverlay> prepareOverlays(const std::vector<ImageOverlay>& overlays);

  // Paints one frame into `canvas` (the layout's canvas size). A null
  // background leaves the canvas as it was outside the picture. Returns false,
  // painting nothing, when the canvas or the source cannot be painted.
  bool composeFrame(QImage& canvas, const QImage& source, const FrameLayout& layout, const QImage& background,
                    const std::vector<PreparedOverlay>& overlays, const FrameLook& look);

 private:
  ShadowMask shadow_;
};

}  // namespace pelorin::editor
