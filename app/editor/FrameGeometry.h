#pragma once
// Where each part of an exported frame goes. Pure functions in the canvas's
// bitmap coordinates: pixels, origin at the bottom-left, y growing upwards.
// Values from the editor and the cursor track (overlay boxes, the focus point)
// are normalised with their origin at the top-left; the functions flip them.
// The painter converts a result to its top-left coordinates once, when drawing.
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QSizeF>

namespace pelorin::editor {

// The canvas: the output size plus the integer part of twice the padding,
// each side then made even (one pixel less padding, or one more when there is
// none), so the movie can be encoded as 4:2:0.
QSize canvasSize(QSize output, double padding);

// The video rectangle: the output size centred on the canvas, the offsets
// truncated, so an odd total padding leaves the left and bottom margins one
// pixel narrower.
QRectF videoRect(QSize canvas, QSize output);

// The source picture fitted into `video` keeping its aspect ratio, centred; the
// video rectangle itself when the picture has no area.
QRectF fittedRect(const QRectF& video, QSizeF picture);

// The rectangle the picture is drawn into: the fitted rectangle enlarged by
// `zoom` and moved so the focus point (normalised, top-left origin) comes to
// the centre of `video` where it can without leaving a gap at an edge. A zoom
// of 1 or less gives the fitted rectangle.
QRectF pictureRect(const QRectF& video, const QRectF& fitted, double zoom, QPointF focus);

// An overlay box (normalised to the video rectangle, top-left origin) in canvas
// coordinates.
QRectF overlayRect(const QRectF& video, const QRectF& normalised);

// The size to decode a picture stored as `stored` (shown turned by `rotation`
// degrees) at, so that upright it fits within `bound`: smaller with its
// aspect kept (at least 2 × 2), or an invalid size (QSize()) when it fits
// already. A large source then costs no more than the picture it is drawn as.
QSize reducedDecodeSize(QSize stored, int rotation, QSizeF bound);

// A rectangle in bottom-left canvas coordinates as the painter's top-left one.
QRectF toTopLeft(const QRectF& rect, int canvasHeight);

// The fraction of the remaining distance to the cursor that the zoom's focus
// closes each frame at the export's frame rate: 1 − e^(−1/15) at 60 frames per
// second, 1 − e^(−2/15) at 30.
double focusSmoothing(int framesPerSecond);

}  // namespace pelorin::editor
