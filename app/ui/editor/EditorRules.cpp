/*
 * Holds the editor's calculations as functions without state: sizes and positions on the canvas,
 * texts for times and values, and the splitting, trimming and spacing of clips. Everything they
 * need is passed in, and changed clips are returned as copies, so the caller has to store the
 * result. Splitting takes two steps: splitTarget() finds the clip and the position inside it, and
 * splitClips() makes the cut.
 */
#include "EditorRules.h"

#include <QString>
#include <QUuid>
#include <algorithm>
#include <cmath>
#include <limits>

namespace pelorin::editor::rules {
namespace {

// NaN needs its own test because value < 0 is false for it.
double positiveOrZero(double value) { return std::isnan(value) || value < 0 ? 0 : value; }

// Whole seconds of a finite value that fits an int; anything else shows 0.
long long wholeSeconds(double seconds) {
  // The range is checked before the cast, since converting a double that does not fit the integer
  // type is undefined.
  if (!std::isfinite(seconds) || std::fabs(seconds) > double(std::numeric_limits<int>::max())) return 0;
  return static_cast<long long>(std::trunc(seconds));
}

}  // namespace

// The wider of the two shapes decides which side is filled. An area of 400 by 300 with padding 20
// leaves 360 by 260; an aspect of 2 exceeds 360 / 260, so the video is 360 by 180. No room left
// gives an empty size, which also avoids dividing by zero.
QSizeF fittedVideoSize(double width, double height, double padding, double aspect) {
  const double aw = positiveOrZero(width - 2 * padding);
  const double ah = positiveOrZero(height - 2 * padding);
  if (!(aw > 0) || !(ah > 0)) return {0, 0};
  if (aspect > aw / ah) return {aw, aw / aspect};
  return {ah * aspect, ah};
}

// The result is in fractions of the video's size. A 400 by 200 picture on a video of aspect 2 gets
// a = 2 and h = 0.3, hence the box (0.35, 0.35, 0.3, 0.3). A tall picture is held to a height of
// 0.6, and a height of zero counts as square.
QRectF placeOverlay(double pictureWidth, double pictureHeight, double videoAspect) {
  const double a = pictureHeight <= 0 ? 1.0 : std::max(pictureWidth / pictureHeight, 0.01);
  const double h = std::min((0.3 / a) * videoAspect, 0.6);
  return {0.35, 0.5 - h * 0.5, 0.3, h};
}

// tx and ty are in the units of vw and vh. From x = 0.5, a drag of 100 in a width of 400 gives
// 0.75, which an overlay 0.3 wide limits to 0.7.
QPointF draggedOverlayOrigin(QPointF origin, double tx, double ty, double vw, double vh, QSizeF overlaySize) {
  const double nx = std::min(positiveOrZero(origin.x() + tx / vw), 1 - overlaySize.width());
  const double ny = std::min(positiveOrZero(origin.y() + ty / vh), 1 - overlaySize.height());
  return {nx, ny};
}

// Minutes are not carried into hours: 3600 seconds give "60:00".
QString playbackTime(double seconds) {
  const long long whole = wholeSeconds(seconds);
  return QString::asprintf("%02lld:%02lld", whole / 60, whole % 60);
}

QString durationLabel(double seconds) {
  const double x = std::isfinite(seconds) ? std::max(0.0, seconds) : 0;
  const long long whole = wholeSeconds(x);
  // Tenths are cut off, not rounded, so 59.97 shows "0:59.9" and never "0:60.0".
  const int tenths = static_cast<int>(std::floor((x - std::floor(x)) * 10));
  return QString::asprintf("%lld:%02lld.%d", whole / 60, whole % 60, std::clamp(tenths, 0, 9));
}

QString sliderValueText(double value, const QString& unit) { return QString::number(wholeSeconds(value)) + unit; }

QString zoomLevelText(double level) { return QString::asprintf("%.1fx", level); }

QString percentText(double progress) { return QString::number(wholeSeconds(progress * 100)) + QStringLiteral(" %"); }

double pixelsPerSecond(double contentWidth, double addButtonWidth, double blockSpacing, double totalSourceSeconds) {
  // The lower limit of 0.01 seconds keeps the division valid when there is no clip yet.
  return std::max(0.0, contentWidth - addButtonWidth - blockSpacing) / std::max(0.01, totalSourceSeconds);
}

double blockWidth(double trimmedSeconds, double pps) { return std::max(40.0, trimmedSeconds * pps); }

// t counts along the trimmed clips laid end to end. With clips of 4 and 6 seconds, t = 7 and a
// minimum of 0.5, the second clip matches as 4.5 < 7 < 9.5, giving index 1 and 3 local seconds. A
// t too close to a clip's edge gives none.
std::optional<SplitTarget> splitTarget(const std::vector<VideoClip>& clips, double t, double minDuration) {
  double start = 0;
  for (std::size_t i = 0; i < clips.size(); ++i) {
    const double d = clips[i].trimmedSeconds();
    if (start + minDuration < t && t < start + d - minDuration) return SplitTarget{i, t - start};
    start += d;
  }
  return std::nullopt;
}

std::vector<VideoClip> splitClips(const std::vector<VideoClip>& clips, SplitTarget target) {
  std::vector<VideoClip> result = clips;
  if (target.index >= clips.size()) return result;
  const VideoClip& clip = clips[target.index];
  // localSeconds counts from the trimmed start, so a clip trimmed to begin at 2 and split at 3 is
  // cut at 5 in its source.
  const media::MediaTime cut = clip.trimStart + media::MediaTime::fromSeconds(target.localSeconds, 600);
  VideoClip first = clip;
  first.trimEnd = cut;
  VideoClip second = clip;
  // The first half keeps the clip's id; the second needs a new one so that the two can be told
  // apart.
  second.id = QUuid::createUuid();
  second.trimStart = cut;
  second.trimEnd = clip.trimEnd;
  result[target.index] = first;
  result.insert(result.begin() + static_cast<std::ptrdiff_t>(target.index) + 1, second);
  return result;
}

// deltaSeconds is added to origStart or origEnd, not to the clip's present trim, so repeated calls
// with the same originals do not add up. For the trailing edge with originals 2 and 8, a delta of
// -7 and a minimum of 0.5, the end goes to 1 and is raised to 2.5.
VideoClip trimmedClip(const VideoClip& clip, TrimEdge edge, double origStart, double origEnd, double deltaSeconds,
                      double minDuration) {
  VideoClip result = clip;
  const double asset = std::max(0.0, clip.assetDuration.seconds());
  if (edge == TrimEdge::trailing) {
    double end = std::min(origEnd + deltaSeconds, asset);
    end = std::max(end, origStart + minDuration);
    end = std::min(end, asset);  // a source shorter than the minimum: never past its end
    result.trimEnd = media::MediaTime::fromSeconds(end, 600);
  } else {
    double start = std::max(0.0, origStart + deltaSeconds);
    start = std::min(origEnd - minDuration, start);
    start = std::max(start, 0.0);  // never before the source's start
    result.trimStart = media::MediaTime::fromSeconds(start, 600);
  }
  return result;
}

// The 40 here is the same least width as in blockWidth(); the two have to change together, or the
// step no longer matches the neighbour's block.
double reorderStep(double neighbourTrimmedSeconds, double pps, double blockSpacing) {
  return std::max(pps * neighbourTrimmedSeconds, 40.0) + blockSpacing;
}

}  // namespace pelorin::editor::rules
