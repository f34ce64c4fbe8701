#pragma once
// The preview player's picture, without any controls: the player's newest
// frame scaled to fit the item with its aspect kept (letterboxed), clipped to
// rounded corners of `cornerRadius`. Drawn as one scene-graph texture that is
// replaced whenever the player decodes a new frame.
#include <QImage>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include "CompositionPlayer.h"

namespace pelorin::editor {

class PlayerView : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(pelorin::editor::CompositionPlayer* player READ player WRITE setPlayer NOTIFY playerChanged)
  Q_PROPERTY(double cornerRadius READ cornerRadius WRITE setCornerRadius NOTIFY cornerRadiusChanged)
  Q_PROPERTY(bool hasPicture READ hasPicture NOTIFY pictureChanged)

 public:
  explicit PlayerView(QQuickItem* parent = nullptr);

  CompositionPlayer* player() const { return player_; }
  void setPlayer(CompositionPlayer* player);
  double cornerRadius() const { return cornerRadius_; }
  void setCornerRadius(double radius);
  bool hasPicture() const { return player_ && !player_->currentFrame().isNull(); }

  // The picture drawn for `frame` in an item of `size`: the frame fitted and
  // centred, black bars around it, the corners rounded.
  static QImage compose(const QImage& frame, QSize size, double cornerRadius);

 signals:
  void playerChanged();
  void cornerRadiusChanged();
  void pictureChanged();

 protected:
  QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;
  void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

 private:
  QPointer<CompositionPlayer> player_;
  QMetaObject::Connection frameConnection_;
  double cornerRadius_ = 0;
};

}  // namespace pelorin::editor
