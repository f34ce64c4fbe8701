#pragma once
// An image laid over the video: its box is normalised to the video area (the
// canvas inside the padding), origin at the top-left, y growing downwards.
#include <QImage>
#include <QRectF>
#include <QUrl>
#include <QUuid>

namespace pelorin::editor {

struct ImageOverlay {
  QUuid id;
  QUrl url;
  QImage image;
  QRectF rect;
  double opacity = 1;
};

}  // namespace pelorin::editor
