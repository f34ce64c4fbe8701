/*
 * Paints a picture, a grey checkerboard and a blurred shadow as Qt Quick items. Setters that
 * change what is drawn store the value, emit a change signal and call update(), after which Qt
 * calls paint(). A picture comes from a file through setSource() or from the editor's timeline
 * through loadOverlay(); both end in setImage(), so the latest one is shown.
 */
#include "CanvasPictures.h"

#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "EditorViewModel.h"
#include "ShadowMask.h"

namespace pelorin::editor {

PictureItem::PictureItem(QQuickItem* parent) : QQuickPaintedItem(parent) {}

void PictureItem::setImage(const QImage& image) {
  image_ = image;
  emit imageChanged();
  update();
}

void PictureItem::setSource(const QUrl& source) {
  if (source == source_) return;
  source_ = source;
  QImage loaded;
  if (source.isLocalFile()) {
    QImageReader reader(source.toLocalFile());
    // Applies the orientation stored in the file, so that a photo taken sideways is loaded
    // upright.
    reader.setAutoTransform(true);
    loaded = reader.read();
  }
  setImage(loaded);
}

void PictureItem::setEditor(EditorViewModel* editor) {
  if (editor_ == editor) return;
  editor_ = editor;
  loadOverlay();
}

void PictureItem::setOverlayId(const QString& id) {
  if (overlayId_ == id) return;
  overlayId_ = id;
  loadOverlay();
}

// The editor and the id may be set in either order, since both setters call this and it does
// nothing until both are there. When no overlay has the id, the present picture stays.
void PictureItem::loadOverlay() {
  if (!editor_ || overlayId_.isEmpty()) return;
  const QUuid id(overlayId_);
  for (const ImageOverlay& overlay : editor_->timeline()->overlays())
    if (overlay.id == id) return setImage(overlay.image);
}

void PictureItem::setFillMode(FillMode mode) {
  if (fillMode_ == mode) return;
  fillMode_ = mode;
  emit fillModeChanged();
  update();
}

void PictureItem::paint(QPainter* painter) {
  if (image_.isNull() || width() <= 0 || height() <= 0) return;
  painter->setRenderHint(QPainter::SmoothPixmapTransform);
  const QRectF box(0, 0, width(), height());
  if (fillMode_ == Stretch) return painter->drawImage(box, image_);
  // A 200 by 100 picture in a 100 by 100 box becomes 100 by 50 with Fit, drawn from y = 25, and
  // stays 200 by 100 with Crop, drawn from x = -50. The clip below cuts off what Crop leaves
  // outside the box.
  const QSizeF scaled = QSizeF(image_.size()).scaled(box.size(), fillMode_ == Fit ? Qt::KeepAspectRatio
                                                                                   : Qt::KeepAspectRatioByExpanding);
  painter->setClipRect(box);
  painter->drawImage(QRectF((width() - scaled.width()) / 2, (height() - scaled.height()) / 2, scaled.width(),
                            scaled.height()),
                     image_);
}

CheckerboardItem::CheckerboardItem(QQuickItem* parent) : QQuickPaintedItem(parent) {}

void CheckerboardItem::draw(QPainter& painter, double width, double height) {
  // A width of 25 gives columns 0 to 2, which cover 30, so the part beyond the last whole cell is
  // painted too.
  const int columns = int(std::trunc(width / 10));
  const int rows = int(std::trunc(height / 10));
  for (int c = 0; c <= columns; ++c)
    for (int r = 0; r <= rows; ++r) {
      const double level = (c + r) % 2 == 0 ? 0.15 : 0.10;
      painter.fillRect(QRectF(10.0 * c, 10.0 * r, 10, 10), QColor::fromRgbF(float(level), float(level), float(level)));
    }
}

ShadowItem::ShadowItem(QQuickItem* parent) : QQuickPaintedItem(parent) {}

void ShadowItem::setCornerRadius(double radius) {
  if (radius == cornerRadius_) return;
  cornerRadius_ = radius;
  emit changed();
  update();
}

void ShadowItem::setBlur(double blur) {
  if (blur == blur_) return;
  blur_ = blur;
  emit changed();
  update();
}

void ShadowItem::paint(QPainter* painter) {
  const QSize size(qRound(width()), qRound(height()));
  if (size.isEmpty()) return;
  QImage mask(size, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds undefined pixels, so it has to be cleared before drawing.
  mask.fill(Qt::transparent);
  {
    // The inner block ends this painter before blurAlpha() works on the mask.
    QPainter shape(&mask);
    shape.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // With a blur of 20, an item of 140 by 140 holds a shape of 100 by 100 at (20, 20); the margin
    // gives the blurred edge room to fade out.
    path.addRoundedRect(QRectF(blur_, blur_, width() - 2 * blur_, height() - 2 * blur_), cornerRadius_, cornerRadius_);
    shape.fillPath(path, QColor(0, 0, 0, 128));  // black at 50 %
  }
  // The blur radius read as two standard deviations, as a soft shadow looks.
  blurAlpha(mask, blur_ / 2);
  painter->drawImage(0, 0, mask);
}

}  // namespace pelorin::editor
