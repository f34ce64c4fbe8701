#pragma once
// The drop shadow under the video rectangle: a rounded rectangle's shape,
// blurred once and kept, since blurring the full canvas for every frame costs
// far more than a frame may take. Rebuilt only when the rectangle or the
// corner radius changes.
#include <QImage>
#include <QPointF>
#include <QRectF>

namespace pelorin::editor {

class ShadowMask {
 public:
  // The shadow's colour alpha, its offset downwards and its blur, in pixels.
  static constexpr double kAlpha = 0.5;
  static constexpr double kOffsetDown = 8;
  static constexpr double kBlur = 24;

  // The shadow image for `rect` (top-left coordinates) and where its top-left
  // corner goes on the canvas.
  const QImage& image(const QRectF& rect, double cornerRadius);
  QPointF origin() const { return origin_; }

 private:
  QImage image_;
  QRectF rect_;
  double radius_ = -1;
  QPointF origin_;
};

// Blurs the alpha of a premultiplied image in place with three box passes per
// axis, close to a Gaussian of the given standard deviation.
void blurAlpha(QImage& image, double sigma);

}  // namespace pelorin::editor
