#pragma once
// The editor views' arithmetic, free of any view: where the video sits on the
// preview canvas, how new overlays are sized, how the overlay drag is held
// inside the video, the timeline strip's scale and its edits, and the texts
// the views show for times and settings.
#include <QRectF>
#include <QSizeF>
#include <optional>
#include <vector>

#include "VideoClip.h"

namespace pelorin::editor::rules {

// The video area inside a W × H canvas with `padding` on every side, shaped
// like `aspect` (width / height); (0, 0) when no area is left.
QSizeF fittedVideoSize(double width, double height, double padding, double aspect);

// The box of a new overlay for a picture of the given size, normalised to the
// video area: 0.3 of the video wide, centred, its height keeping the
// picture's proportions up to 0.6 of the video height.
QRectF placeOverlay(double pictureWidth, double pictureHeight, double videoAspect);

// An overlay's new origin for a drag of (tx, ty) points from `origin` over a
// vw × vh video area, kept inside it (the upper bound wins for an overlay
// larger than the area).
QPointF draggedOverlayOrigin(QPointF origin, double tx, double ty, double vw, double vh, QSizeF overlaySize);

// "%02d:%02d" of the whole seconds (minutes not limited to 59).
QString playbackTime(double seconds);
// "m:ss.t", every part truncated.
QString durationLabel(double seconds);
// A slider row's value: the value truncated to an integer, then the unit.
QString sliderValueText(double value, const QString& unit);
// The zoom level with one decimal and an "x".
QString zoomLevelText(double level);
// The export percentage: the truncated percent and " %".
QString percentText(double progress);

// The strip's scale: the track width (content width less the tool column and
// one gap) over the clips' full source lengths.
double pixelsPerSecond(double contentWidth, double addButtonWidth, double blockSpacing, double totalSourceSeconds);
// A block's width: its trimmed length at the scale, at least 40.
double blockWidth(double trimmedSeconds, double pps);

struct SplitTarget {
  std::size_t index;
  double localSeconds;
};
// The clip the playhead lies more than `minDuration` inside of, and where.
std::optional<SplitTarget> splitTarget(const std::vector<VideoClip>& clips, double t, double minDuration);

// The clip list after splitting at `target`: the first part keeps the id, the
// second gets a fresh one.
std::vector<VideoClip> splitClips(const std::vector<VideoClip>& clips, SplitTarget target);

// A trim of one edge from the range frozen at the drag's start, limited to
// the source and to the minimum length. A source shorter than the minimum
// keeps the trim inside the source: the source bounds win.
enum class TrimEdge { leading, trailing };
VideoClip trimmedClip(const VideoClip& clip, TrimEdge edge, double origStart, double origEnd, double deltaSeconds,
                      double minDuration);

// The reorder step towards a neighbour: its block width plus one gap.
double reorderStep(double neighbourTrimmedSeconds, double pps, double blockSpacing);

}  // namespace pelorin::editor::rules
