/*
 * Moves one focus toward the cursor of each frame's source, carrying it over between calls and
 * files, so frames must come in output order.
 */
#include "CursorFollower.h"

namespace pelorin::editor {

CursorFollower::CursorFollower(std::map<QString, recording::CursorTrack> tracks, double zoomFactor, double smoothing)
    : tracks_(std::move(tracks)), zoomFactor_(zoomFactor), smoothing_(smoothing) {}

double CursorFollower::advance(const QString& source, double seconds) {
  const auto track = tracks_.find(source);
  if (track == tracks_.end()) return 1;
  if (const auto p = track->second.position(seconds)) {
    if (!focus_.seeded) {
      focus_.x = p->first;
      focus_.y = p->second;
      focus_.seeded = true;
    } else {
      // With smoothing 0.5, focus 0.2 and cursor 0.6 give 0.4, then 0.5.
      focus_.x += (p->first - focus_.x) * smoothing_;
      focus_.y += (p->second - focus_.y) * smoothing_;
    }
  }
  return zoomFactor_;
}

}  // namespace pelorin::editor
