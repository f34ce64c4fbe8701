#include "ShadowMask.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <vector>

namespace pelorin::editor {

namespace {
// One box pass of radius r over n values with the given stride.
void boxPass(uint8_t* data, int n, int stride, int r, std::vector<int>& line) {
  line.resize(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) line[static_cast<size_t>(i)] = data[static_cast<ptrdiff_t>(i) * stride];
  const int width = 2 * r + 1;
  int sum = 0;
  for (int i = -r; i <= r; ++i) sum += (i >= 0 && i < n) ? line[static_cast<size_t>(i)] : 0;
  for (int i = 0; i < n; ++i) {
    data[static_cast<ptrdiff_t>(i) * stride] = static_cast<uint8_t>((sum + width / 2) / width);
    const int add = i + r + 1;
    const int drop = i - r;
    if (add < n) sum += line[static_cast<size_t>(add)];
    if (drop >= 0) sum -= line[static_cast<size_t>(drop)];
  }
}
}  // namespace

void blurAlpha(QImage& image, double sigma) {
  if (!(sigma > 0) || image.isNull()) return;
  // Three boxes of this radius approximate the Gaussian's variance.
  const int r = std::max(1, static_cast<int>(std::lround((std::sqrt(4 * sigma * sigma + 1) - 1) / 2)));
  // The images here are black with varying alpha, so blurring the alpha byte
  // of each pixel (the fourth byte on a little-endian ARGB32 image) is enough.
  const int w = image.width();
  const int h = image.height();
  const int rowStride = static_cast<int>(image.bytesPerLine());
  uint8_t* bits = image.bits() + 3;
  std::vector<int> line;
  for (int pass = 0; pass < 3; ++pass) {
    for (int y = 0; y < h; ++y) boxPass(bits + static_cast<ptrdiff_t>(y) * rowStride, w, 4, r, line);
    for (int x = 0; x < w; ++x) boxPass(bits + static_cast<ptrdiff_t>(x) * 4, h, rowStride, r, line);
  }
}

const QImage& ShadowMask::image(const QRectF& rect, double cornerRadius) {
  if (!image_.isNull() && rect == rect_ && cornerRadius == radius_) return image_;
  rect_ = rect;
  radius_ = cornerRadius;
  const double sigma = kBlur / 2;
  const int margin = static_cast<int>(std::ceil(sigma * 3));
  const QSize size(static_cast<int>(std::ceil(rect.width())) + 2 * margin,
                   static_cast<int>(std::ceil(rect.height())) + 2 * margin);
  image_ = QImage(size, QImage::Format_ARGB32_Premultiplied);
  image_.fill(Qt::transparent);
  {
    QPainter painter(&image_);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(margin, margin, rect.width(), rect.height()), cornerRadius, cornerRadius);
    painter.fillPath(path, QColor::fromRgbF(0, 0, 0, static_cast<float>(kAlpha)));
  }
  blurAlpha(image_, sigma);
  origin_ = QPointF(rect.x() - margin, rect.y() - margin + kOffsetDown);
  return image_;
}

}  // namespace pelorin::editor
