/*
 * Paints one export's background, readies its overlays and composes its frames. renderBackground
 * reads the settings, while composeFrame takes its look as a plain value and touches only the
 * images it is given and the shadow mask, which is kept as a member between calls. Rectangles are
 * worked out from the bottom-left by the geometry functions and flipped by toTopLeft just before
 * drawing. Layers go down in painter's order: background, shadow, picture, overlays.
 */
#include "FrameComposer.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "FrameGeometry.h"

namespace pelorin::editor {

namespace {
const QColor kDarkFill = QColor::fromRgbF(0.05f, 0.05f, 0.08f, 1.0f);
const QColor kGradientFallback = QColor::fromRgbF(0.1f, 0.1f, 0.2f, 1.0f);

void fillGradient(QPainter& painter, int width, int height, const GradientPreset& preset) {
  if (preset.colors.empty()) {
    painter.fillRect(0, 0, width, height, kGradientFallback);
    return;
  }
  QLinearGradient gradient(0, 0, width, height);
  const size_t count = preset.colors.size();
  for (size_t i = 0; i < count; ++i) {
    // Stops are spread evenly: three colours land at 0, 0.5 and 1. A single colour takes 0, since
    // the division would otherwise be 0 / 0.
    gradient.setColorAt(count == 1 ? 0.0 : static_cast<double>(i) / static_cast<double>(count - 1), preset.colors[i]);
  }
  gradient.setSpread(QGradient::PadSpread);
  painter.fillRect(0, 0, width, height, gradient);
}
}  // namespace

QImage FrameComposer::renderBackground(int width, int height, const ExportSettings& settings) {
  if (width <= 0 || height <= 0) return {};
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) return {};
  QPainter painter(&image);
  switch (settings.backgroundType()) {
    case BackgroundType::gradient:
      fillGradient(painter, width, height, settings.selectedGradient());
      break;
    case BackgroundType::solidColor:
      painter.fillRect(0, 0, width, height, settings.solidColor());
      break;
    case BackgroundType::image: {
      const QUrl url = settings.backgroundImageURL();
      // A URL that is not a local file is never loaded; it takes the same dark fill as a file that
      // cannot be decoded.
      const QImage picture = url.isLocalFile() ? QImage(url.toLocalFile()) : QImage();
      if (picture.isNull()) {
        painter.fillRect(0, 0, width, height, kDarkFill);
      } else {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(0, 0, width, height), picture);  // stretched, aspect not kept
      }
      break;
    }
    case BackgroundType::hidden:
      painter.fillRect(0, 0, width, height, kDarkFill);
      break;
  }
  return image;
}

std::vector<PreparedOverlay> FrameComposer::prepareOverlays(const std::vector<ImageOverlay>& overlays) {
  std::vector<PreparedOverlay> prepared;
  for (const ImageOverlay& overlay : overlays) {
    if (overlay.image.isNull()) continue;
    // Converting here, once, leaves the pixels in the canvas's own format, so drawing them on each
    // frame needs no conversion.
    prepared.push_back({overlay.image.convertToFormat(QImage::Format_ARGB32_Premultiplied), overlay.rect,
                        overlay.opacity});
  }
  return prepared;
}

bool FrameComposer::composeFrame(QImage& canvas, const QImage& source, const FrameLayout& layout,
                                 const QImage& background, const std::vector<PreparedOverlay>& overlays,
                                 const FrameLook& look) {
  // All rectangles below come from layout.canvas, so a canvas of another size would get a
  // misplaced picture.
  if (canvas.isNull() || canvas.size() != layout.canvas || source.isNull()) return false;
  const int canvasHeight = layout.canvas.height();
  const QRectF video = videoRect(layout.canvas, layout.output);
  const QRectF fitted = fittedRect(video, QSizeF(source.size()));
  // When zoomed, this can reach beyond the video rectangle: 1920 × 1080 at zoom 2 becomes 3840 ×
  // 2160. The clip set below cuts it back.
  const QRectF picture = pictureRect(video, fitted, look.zoom, look.focus);

  QPainter painter(&canvas);
  if (!background.isNull()) painter.drawImage(QRectF(QPointF(0, 0), QSizeF(layout.canvas)), background);

  const QRectF videoOnScreen = toTopLeft(video, canvasHeight);
  QPainterPath rounded;
  rounded.addRoundedRect(videoOnScreen, look.cornerRadius, look.cornerRadius);
  painter.setRenderHint(QPainter::Antialiasing);
  if (look.shadowEnabled) {
    const QImage& shadow = shadow_.image(videoOnScreen, look.cornerRadius);
    painter.drawImage(shadow_.origin(), shadow);
    // The black covers the shadow inside the rounded shape, which would otherwise show beside a
    // picture narrower or lower than the video rectangle. With the shadow off, the background
    // shows there instead.
    painter.fillPath(rounded, Qt::black);
  }

  painter.save();
  painter.setClipPath(rounded);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(toTopLeft(picture, canvasHeight), source);
  painter.restore();

  // The restore above has dropped the rounded clip, so overlays may reach over the corners. They
  // are placed against the video rectangle, not the zoomed picture, and so stay put while the zoom
  // moves.
  for (const PreparedOverlay& overlay : overlays) {
    painter.save();
    painter.setOpacity(overlay.opacity);
    painter.drawImage(toTopLeft(overlayRect(video, overlay.rect), canvasHeight), overlay.image);
    painter.restore();
  }
  return true;
}

}  // namespace pelorin::editor
