#pragma once
// The zoom of each exported frame and the focus it follows: the recorded
// cursor of the frame's source file, smoothed from frame to frame over the
// whole export. Frames of files without a cursor track neither zoom nor move
// the focus.
#include <QString>
#include <map>

#include "CursorFocusState.h"
#include "CursorTrack.h"

namespace pelorin::editor {

class CursorFollower {
 public:
  CursorFollower(std::map<QString, recording::CursorTrack> tracks, double zoomFactor, double smoothing);

  // The zoom switch: on only when some source has a track.
  bool isZooming() const { return !tracks_.empty(); }
  // Moves the focus toward the cursor of `source` at `seconds` (the frame's
  // time in its own file) and returns the frame's zoom.
  double advance(const QString& source, double seconds);
  const recording::CursorFocusState& focus() const { return focus_; }

 private:
  std::map<QString, recording::CursorTrack> tracks_;
  double zoomFactor_;
  double smoothing_;
  recording::CursorFocusState focus_;
};

}  // namespace pelorin::editor
