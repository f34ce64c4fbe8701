#pragma once
// A named two-colour gradient for the export's background, and the twelve
// built-in presets. Points are fractions of the filled rectangle measured from
// its top-left corner; the preview draws a preset along its own points, the
// export always along the canvas diagonal.
#include <QColor>
#include <QPointF>
#include <QString>
#include <vector>

namespace pelorin::editor {

struct GradientPreset {
  QString id;
  std::vector<QColor> colors;
  QPointF startPoint;
  QPointF endPoint;

  bool operator==(const GradientPreset& other) const;

  // The built-in presets, in menu order ("sunset" first, "neon" last). Built
  // once, thread-safely, and shared.
  static const std::vector<GradientPreset>& all();
};

// An sRGB colour from components given as doubles; QColor keeps them as floats
// internally, so equality compares what every reader sees.
QColor srgb(double red, double green, double blue, double alpha = 1.0);

}  // namespace pelorin::editor
