#pragma once
// The numbers an export is planned with, from the clips and the settings as
// they are when the export starts: sizes, frame rate, the frame estimate for
// progress, whether it has sound, and the zoom values.
#include <QSize>
#include <optional>
#include <vector>

#include "ExportEnums.h"
#include "VideoClip.h"

namespace pelorin::editor {

struct ExportPlan {
  QSize output;
  QSize canvas;
  int framesPerSecond = 60;
  long estimatedFrames = 1;
  bool hasSound = false;
  double zoomFactor = 1;
  double smoothing = 0;
};

// No plan when the first clip has no picture area or the output size cannot
// be computed from it.
std::optional<ExportPlan> planExport(const std::vector<VideoClip>& clips, ExportResolution resolution,
                                     double padding, VideoFramerate framerate, double autoZoomLevel);

}  // namespace pelorin::editor
