/*
 * Works out the rectangles of a frame from sizes alone, keeping no state. The results chain:
 * canvasSize fixes the canvas, videoRect centres the output on it, fittedRect places the source
 * inside that, and pictureRect enlarges the fit around the focus. overlayRect starts from the
 * video rectangle as well, and toTopLeft is the last step before painting.
 */
#include "FrameGeometry.h"

#include <algorithm>
#include <cmath>

namespace pelorin::editor {

namespace {
// Players expect 4:2:0 pictures, which need even sides: an odd side gives up
// one pixel of its padding, or gains one when it has none.
int evenSide(int side, int padding) {
  if (side % 2 == 0) return side;
  return padding > 0 ? side - 1 : side + 1;
}
}  // namespace

QSize canvasSize(QSize output, double padding) {
  // Padding 10.5 gives 21 extra pixels; a 1920 wide output makes 1941, which evenSide lowers to
  // 1940.
  const int extra = static_cast<int>(std::trunc(padding * 2));
  return {evenSide(output.width() + extra, extra), evenSide(output.height() + extra, extra)};
}

QRectF videoRect(QSize canvas, QSize output) {
  // Integer division: an output 1921 wide on a 2000 canvas leaves 79 pixels, 39 on the left and 40
  // on the right.
  return {static_cast<double>((canvas.width() - output.width()) / 2),
          static_cast<double>((canvas.height() - output.height()) / 2), static_cast<double>(output.width()),
          static_cast<double>(output.height())};
}

QRectF fittedRect(const QRectF& video, QSizeF picture) {
  // Written as a negated test so that a NaN side also ends here.
  if (!(picture.width() > 0 && picture.height() > 0)) return video;
  const double scale = std::min(video.width() / picture.width(), video.height() / picture.height());
  const QSizeF size(picture.width() * scale, picture.height() * scale);
  const QPointF centre = video.center();
  return {centre.x() - size.width() / 2, centre.y() - size.height() / 2, size.width(), size.height()};
}

namespace {
// One axis of the zoomed picture: follow the focus, clamped so the picture
// covers [min, max], or centred when it is narrower than that span.
double zoomedOrigin(double min, double max, double mid, double length, double focusFromMin) {
  // The lowest origin at which the picture's far edge still reaches max. For a span of 0 to 1920
  // and length 3840 it is -1920; a focus of 0.5 gives origin -960, while 0.1 gives 576, which is
  // clamped to 0.
  const double lo = max - length;
  if (!(min >= lo)) return (lo + min) / 2;
  double origin = mid - focusFromMin * length;
  if (origin < lo) origin = lo;
  if (origin > min) origin = min;
  return origin;
}
}  // namespace

QRectF pictureRect(const QRectF& video, const QRectF& fitted, double zoom, QPointF focus) {
  if (!(zoom > 1)) return fitted;
  const double width = fitted.width() * zoom;
  const double height = fitted.height() * zoom;
  // The focus's y runs downwards; the canvas's upwards.
  const double x = zoomedOrigin(video.left(), video.right(), video.center().x(), width, focus.x());
  // In these coordinates top() is the smallest y, hence the lower edge on screen, so it serves as
  // min.
  const double y = zoomedOrigin(video.top(), video.bottom(), video.center().y(), height, 1 - focus.y());
  return {x, y, width, height};
}

QRectF overlayRect(const QRectF& video, const QRectF& normalised) {
  const double width = normalised.width() * video.width();
  const double height = normalised.height() * video.height();
  const double x = video.left() + normalised.left() * video.width();
  // In a video 1000 high with its origin at 0, a box with top 0.1 and height 0.2 gets y = 1000 -
  // 100 - 200 = 700.
  const double y = video.top() + video.height() - normalised.top() * video.height() - height;
  return {x, y, width, height};
}

QSize reducedDecodeSize(QSize stored, int rotation, QSizeF bound) {
  if (stored.isEmpty() || !(bound.width() > 0 && bound.height() > 0)) return {};
  // The bound applies to the upright picture, but the result keeps the stored orientation. Stored
  // 5120 × 2880 turned by 90 within 2560 × 1440 scales by 0.28125 to 1440 × 810.
  const QSizeF upright = rotation % 180 ? QSizeF(stored.height(), stored.width()) : QSizeF(stored);
  const double scale = std::min(bound.width() / upright.width(), bound.height() / upright.height());
  if (!(scale < 1)) return {};
  return {std::max(2, static_cast<int>(std::ceil(stored.width() * scale))),
          std::max(2, static_cast<int>(std::ceil(stored.height() * scale)))};
}

QRectF toTopLeft(const QRectF& rect, int canvasHeight) {
  return {rect.x(), canvasHeight - rect.y() - rect.height(), rect.width(), rect.height()};
}

double focusSmoothing(int framesPerSecond) {
  // Two steps at 60 leave e^(-2/15) of the distance, as one step at 30 does, so the focus moves at
  // the same speed at both rates.
  return 1 - std::exp(-(framesPerSecond >= 60 ? 1.0 : 2.0) / 15.0);
}

}  // namespace pelorin::editor
