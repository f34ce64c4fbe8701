/*
 * Checks the inputs and derives the export's numbers: sizes come from the first clip alone, length
 * and sound from all of them.
 */
#include "ExportPlan.h"

#include <cmath>

#include "FrameGeometry.h"

namespace pelorin::editor {

std::optional<ExportPlan> planExport(const std::vector<VideoClip>& clips, ExportResolution resolution,
                                     double padding, VideoFramerate framerate, double autoZoomLevel) {
  if (clips.empty()) return std::nullopt;
  const QSizeF natural = clips.front().naturalSize;
  // The negated test also refuses NaN, and the upper bound keeps the casts to int below in range.
  if (!(natural.width() >= 1 && natural.height() >= 1) || natural.width() > 1e6 || natural.height() > 1e6) {
    return std::nullopt;
  }
  const auto output = outputSize(resolution, static_cast<int>(natural.width()), static_cast<int>(natural.height()));
  if (!output || !(padding >= 0) || padding > 1e5) return std::nullopt;
  ExportPlan plan;
  plan.output = *output;
  plan.canvas = canvasSize(*output, padding);
  plan.framesPerSecond = rawValue(framerate);
  double seconds = 0;
  for (const VideoClip& clip : clips) {
    seconds += clip.trimmedSeconds();
    plan.hasSound = plan.hasSound || clip.hasAudio;
  }
  const long frames = static_cast<long>(std::trunc(seconds * plan.framesPerSecond));
  // 2.5 seconds at 30 fps give 75; anything under 2 becomes 1, so progress can divide by the
  // estimate.
  plan.estimatedFrames = frames < 2 ? 1 : frames;
  plan.zoomFactor = autoZoomLevel > 1 ? autoZoomLevel : 1;
  plan.smoothing = focusSmoothing(plan.framesPerSecond);
  return plan;
}

}  // namespace pelorin::editor
