#pragma once
// Decodes the picture of a timeline at a given time: the frame shown then is
// the last one of its clip whose presentation time is at or before it. Keeps
// the current clip's reader open so that times moving forward (playback)
// decode on from where it stopped instead of seeking again.
#include <QImage>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "MediaTime.h"

namespace pelorin::media {
class AssetReader;
class AssetReaderOutput;
}  // namespace pelorin::media

namespace pelorin::editor {

// One clip of a playable timeline: a stretch of a file's own time.
struct PlayerSegment {
  std::filesystem::path path;
  media::MediaTime start;
  media::MediaTime end;
};

class FrameSource {
 public:
  explicit FrameSource(std::vector<PlayerSegment> segments);
  ~FrameSource();

  double duration() const { return duration_; }
  // The upright picture at `seconds` on the timeline; a null image when
  // nothing can be decoded there.
  QImage frameAt(double seconds);

 private:
  struct Position;
  bool openAt(std::size_t segment, double fileSeconds);

  std::vector<PlayerSegment> segments_;
  std::vector<double> offsets_;  // where each segment starts on the timeline
  double duration_ = 0;
  std::unique_ptr<Position> position_;
};

// The picture of a decoded BGRA frame turned upright by the track's clockwise
// display rotation. The image shares the frame's memory (no copy) and keeps
// the frame alive for as long as it is used.
QImage uprightImage(std::shared_ptr<const void> owner, const std::uint8_t* pixels, int width, int height,
                    std::size_t bytesPerRow, int rotation);

}  // namespace pelorin::editor
