/*
 * Holds the fixed list of background gradients and the value comparison for them. Each entry goes
 * through preset(), which pairs two opaque colours with a start and an end point, and all() hands
 * out the one shared list. The frame composer uses only the colours of a preset, not its points.
 */
#include "GradientPreset.h"

namespace pelorin::editor {

QColor srgb(double red, double green, double blue, double alpha) {
  return QColor::fromRgbF(static_cast<float>(red), static_cast<float>(green), static_cast<float>(blue),
                          static_cast<float>(alpha));
}

bool GradientPreset::operator==(const GradientPreset& other) const {
  // Compares the whole value, not just the id: presets with the same id but other colours, or the
  // same colours in another order, are different.
  return id == other.id && colors == other.colors && startPoint == other.startPoint && endPoint == other.endPoint;
}

namespace {
const QPointF kTopLeft{0, 0};
const QPointF kTopCentre{0.5, 0};
const QPointF kLeftCentre{0, 0.5};
const QPointF kRightCentre{1, 0.5};
const QPointF kBottomCentre{0.5, 1};
const QPointF kBottomRight{1, 1};

// The order of the colours matters: the first is painted at the gradient's start, the second at
// its end.
GradientPreset preset(const char* id, QColor first, QColor second, QPointF start, QPointF end) {
  return GradientPreset{QString::fromLatin1(id), {first, second}, start, end};
}
}  // namespace

const std::vector<GradientPreset>& GradientPreset::all() {
  // The order of the entries is the menu order, so a new preset belongs where the menu should show
  // it.
  static const std::vector<GradientPreset> presets{
      preset("sunset", srgb(0.95, 0.4, 0.6), srgb(0.3, 0.4, 0.9), kTopLeft, kBottomRight),
      preset("ocean", srgb(0.1, 0.6, 0.9), srgb(0.2, 0.3, 0.8), kTopCentre, kBottomCentre),
      preset("lavender", srgb(0.7, 0.5, 0.9), srgb(0.5, 0.6, 0.95), kTopLeft, kBottomRight),
      preset("mint", srgb(0.4, 0.9, 0.8), srgb(0.5, 0.7, 0.95), kTopLeft, kBottomRight),
      preset("aurora", srgb(0.9, 0.3, 0.8), srgb(0.3, 0.8, 0.9), kLeftCentre, kRightCentre),
      preset("ember", srgb(0.95, 0.5, 0.2), srgb(0.9, 0.7, 0.3), kTopLeft, kBottomRight),
      preset("forest", srgb(0.3, 0.8, 0.4), srgb(0.6, 0.9, 0.3), kTopCentre, kBottomCentre),
      preset("midnight", srgb(0.1, 0.1, 0.3), srgb(0.2, 0.15, 0.4), kTopCentre, kBottomCentre),
      preset("candy", srgb(0.95, 0.5, 0.7), srgb(0.95, 0.7, 0.5), kTopLeft, kBottomRight),
      preset("arctic", srgb(0.7, 0.85, 0.95), srgb(0.85, 0.9, 1.0), kTopCentre, kBottomCentre),
      preset("storm", srgb(0.2, 0.2, 0.4), srgb(0.4, 0.3, 0.6), kTopLeft, kBottomRight),
      preset("neon", srgb(0.0, 1.0, 0.6), srgb(0.0, 0.5, 1.0), kLeftCentre, kRightCentre),
  };
  return presets;
}

}  // namespace pelorin::editor
