#pragma once
// One clip of the timeline: a movie file cut to a range of its own time.
#include <QSizeF>
#include <QUrl>
#include <QUuid>

#include "MediaTime.h"

namespace pelorin::editor {

struct VideoClip {
  QUuid id;
  QUrl url;
  media::MediaTime assetDuration;
  media::MediaTime trimStart;
  media::MediaTime trimEnd;
  QSizeF naturalSize;  // displayed size, the track's rotation applied
  bool hasAudio = false;

  // Seconds of trimEnd − trimStart, 0 when negative or not a number.
  double trimmedSeconds() const;
};

}  // namespace pelorin::editor
