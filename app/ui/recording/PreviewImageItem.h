#pragma once
// Draws a picture fitted into the item with its aspect ratio kept, centred,
// clipped to rounded corners: the screen preview of the recording panel.
#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace pelorin::ui::recording {

class PreviewImageItem : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QImage image READ image WRITE setImage NOTIFY imageChanged)
  Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY radiusChanged)
  // The image's aspect ratio (width / height), 0 without an image.
  Q_PROPERTY(double aspectRatio READ aspectRatio NOTIFY imageChanged)

 public:
  explicit PreviewImageItem(QQuickItem* parent = nullptr);
  QImage image() const { return image_; }
  void setImage(const QImage& image);
  double radius() const { return radius_; }
  void setRadius(double radius);
  double aspectRatio() const;
  void paint(QPainter* painter) override;

 signals:
  void imageChanged();
  void radiusChanged();

 private:
  QImage image_;
  double radius_ = 3;
};

}  // namespace pelorin::ui::recording
