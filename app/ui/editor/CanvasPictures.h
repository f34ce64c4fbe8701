#pragma once
// The preview canvas's painted layers: a picture (an overlay stretched to its
// box, or a background image cropped to fill), the checkerboard shown for a
// hidden background, and the soft shadow under the video area.
#include <QImage>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include "EditorViewModel.h"

namespace pelorin::editor {

class PictureItem : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QImage image READ image WRITE setImage NOTIFY imageChanged)
  Q_PROPERTY(QUrl source READ source WRITE setSource NOTIFY imageChanged)
  // An overlay's already loaded picture, found by its id in the editor.
  Q_PROPERTY(pelorin::editor::EditorViewModel* editor READ editor WRITE setEditor NOTIFY imageChanged)
  Q_PROPERTY(QString overlayId READ overlayId WRITE setOverlayId NOTIFY imageChanged)
  Q_PROPERTY(FillMode fillMode READ fillMode WRITE setFillMode NOTIFY fillModeChanged)
  Q_PROPERTY(bool loaded READ loaded NOTIFY imageChanged)

 public:
  enum FillMode { Stretch, Fit, Crop };
  Q_ENUM(FillMode)

  explicit PictureItem(QQuickItem* parent = nullptr);
  QImage image() const { return image_; }
  void setImage(const QImage& image);
  QUrl source() const { return source_; }
  // Loads the picture from a local file; a missing or unreadable file gives none.
  void setSource(const QUrl& source);
  EditorViewModel* editor() const { return editor_; }
  void setEditor(EditorViewModel* editor);
  QString overlayId() const { return overlayId_; }
  void setOverlayId(const QString& id);
  FillMode fillMode() const { return fillMode_; }
  void setFillMode(FillMode mode);
  bool loaded() const { return !image_.isNull(); }
  void paint(QPainter* painter) override;

 signals:
  void imageChanged();
  void fillModeChanged();

 private:
  void loadOverlay();

  QImage image_;
  QUrl source_;
  QPointer<EditorViewModel> editor_;
  QString overlayId_;
  FillMode fillMode_ = Stretch;
};

class CheckerboardItem : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT

 public:
  explicit CheckerboardItem(QQuickItem* parent = nullptr);
  // 10-point cells, one more column and row than fit wholly; the top-left
  // cell is the lighter grey.
  static void draw(QPainter& painter, double width, double height);
  void paint(QPainter* painter) override { draw(*painter, width(), height()); }
};

class ShadowItem : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(double cornerRadius READ cornerRadius WRITE setCornerRadius NOTIFY changed)
  Q_PROPERTY(double blur READ blur WRITE setBlur NOTIFY changed)

 public:
  explicit ShadowItem(QQuickItem* parent = nullptr);
  double cornerRadius() const { return cornerRadius_; }
  void setCornerRadius(double radius);
  double blur() const { return blur_; }
  void setBlur(double blur);
  // The item spans the shape plus `blur` on every side.
  void paint(QPainter* painter) override;

 signals:
  void changed();

 private:
  double cornerRadius_ = 0;
  double blur_ = 20;
};

}  // namespace pelorin::editor
