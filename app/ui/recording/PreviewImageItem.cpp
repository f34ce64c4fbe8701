/*
 * Draws an image scaled to fit the item inside a rounded clip, repainting when the image or the
 * radius changes.
 */
#include "PreviewImageItem.h"

#include <QPainter>
#include <QPainterPath>

namespace pelorin::ui::recording {

PreviewImageItem::PreviewImageItem(QQuickItem* parent) : QQuickPaintedItem(parent) { setAntialiasing(true); }

void PreviewImageItem::setImage(const QImage& image) {
  image_ = image;
  emit imageChanged();
  update();
}

void PreviewImageItem::setRadius(double radius) {
  if (radius_ == radius) return;
  radius_ = radius;
  emit radiusChanged();
  update();
}

double PreviewImageItem::aspectRatio() const {
  // The cast avoids integer division: 1920 x 1080 gives 1.78, not 1.
  return image_.isNull() || image_.height() == 0 ? 0.0 : double(image_.width()) / image_.height();
}

void PreviewImageItem::paint(QPainter* painter) {
  if (image_.isNull()) return;
  const QRectF bounds(0, 0, width(), height());
  QPainterPath clip;
  clip.addRoundedRect(bounds, radius_, radius_);
  painter->setRenderHint(QPainter::SmoothPixmapTransform);
  painter->setClipPath(clip);
  // A 1600 x 900 image in a 200 x 200 item becomes 200 x 112.5, with 43.75 free above and below.
  // The clip follows the item, so the corners round the picture itself only when both have the
  // same aspect ratio.
  QSizeF fitted = QSizeF(image_.size()).scaled(bounds.size(), Qt::KeepAspectRatio);
  QRectF target(QPointF(0, 0), fitted);
  target.moveCenter(bounds.center());
  painter->drawImage(target, image_);
}

}  // namespace pelorin::ui::recording
