/*
 * Paints the player's current frame into an image of the item's size and shows it through a single
 * scene-graph node. A new frame, player, corner radius or geometry does no drawing at once: each
 * calls update(), and Qt Quick later calls updatePaintNode, which composes the picture and
 * replaces the texture.
 */
#include "PlayerView.h"

#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>
#include <QSGImageNode>

namespace pelorin::editor {

// Without this flag Qt Quick does not call updatePaintNode for the item.
PlayerView::PlayerView(QQuickItem* parent) : QQuickItem(parent) { setFlag(ItemHasContents, true); }

void PlayerView::setPlayer(CompositionPlayer* player) {
  if (player_ == player) return;
  disconnect(frameConnection_);
  player_ = player;
  if (player_)
    frameConnection_ = connect(player_, &CompositionPlayer::frameChanged, this, [this] {
      emit pictureChanged();
      update();
    });
  emit playerChanged();
  emit pictureChanged();
  update();
}

void PlayerView::setCornerRadius(double radius) {
  if (cornerRadius_ == radius) return;
  cornerRadius_ = radius;
  emit cornerRadiusChanged();
  update();
}

void PlayerView::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
  QQuickItem::geometryChange(newGeometry, oldGeometry);
  update();
}

QImage PlayerView::compose(const QImage& frame, QSize size, double cornerRadius) {
  QImage out(size, QImage::Format_ARGB32_Premultiplied);
  // A new QImage has undefined pixels; clearing it first leaves the corners outside the clip
  // see-through.
  out.fill(Qt::transparent);
  if (size.isEmpty()) return out;
  QPainter painter(&out);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  QPainterPath clip;
  clip.addRoundedRect(QRectF(QPointF(0, 0), size), cornerRadius, cornerRadius);
  painter.setClipPath(clip);
  painter.fillRect(out.rect(), Qt::black);
  if (!frame.isNull() && frame.width() > 0 && frame.height() > 0) {
    // A 1920 × 1080 frame in a 400 × 400 item becomes 400 × 225, placed 87.5 down from the top.
    const QSizeF fitted = QSizeF(frame.size()).scaled(QSizeF(size), Qt::KeepAspectRatio);
    const QRectF target((size.width() - fitted.width()) / 2, (size.height() - fitted.height()) / 2, fitted.width(),
                        fitted.height());
    painter.drawImage(target, frame);
  }
  return out;
}

QSGNode* PlayerView::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
  const QSize size(qRound(width()), qRound(height()));
  if (size.isEmpty() || !window()) {
    // A node that is not returned has to be deleted here, since returning nullptr does not free
    // it.
    delete old;
    return nullptr;
  }
  auto* node = static_cast<QSGImageNode*>(old);
  if (!node) {
    node = window()->createImageNode();
    // The node deletes its old texture when it gets the next one; otherwise each repaint would
    // leak one.
    node->setOwnsTexture(true);
  }
  const QImage frame = player_ ? player_->currentFrame() : QImage();
  node->setTexture(window()->createTextureFromImage(compose(frame, size, cornerRadius_)));
  node->setRect(QRectF(0, 0, width(), height()));
  node->setFiltering(QSGTexture::Linear);
  return node;
}

}  // namespace pelorin::editor
