#include "FrameSource.h"

#include <QTransform>
#include <algorithm>

#include "AssetReader.h"
#include "FrameGeometry.h"

namespace pelorin::editor {

using media::MediaTime;

struct FrameSource::Position {
  std::size_t segment = 0;
  std::unique_ptr<media::AssetReader> reader;
  std::shared_ptr<media::AssetReaderOutput> output;
  int rotation = 0;
  std::optional<media::SampleBuffer> shown;  // the last frame handed out
  std::optional<media::SampleBuffer> next;   // decoded, not yet due
};

namespace {
// How far before a wanted time a fresh reader starts, so that the frame
// showing at that time (which began before it) is decoded too.
constexpr double kPreroll = 0.25;
// Forward jumps up to this long decode on instead of opening a new reader.
constexpr double kDecodeOnLimit = 1.0;
// The preview never shows more than a large screen's worth of pixels; larger
// sources are decoded down to this.
const QSizeF kLargestPicture(2560, 1440);

void releaseFrame(void* owner) { delete static_cast<std::shared_ptr<const void>*>(owner); }
}  // namespace

QImage uprightImage(std::shared_ptr<const void> owner, const std::uint8_t* pixels, int width, int height,
                    std::size_t bytesPerRow, int rotation) {
  QImage image(pixels, width, height, static_cast<qsizetype>(bytesPerRow), QImage::Format_ARGB32_Premultiplied,
               releaseFrame, new std::shared_ptr<const void>(std::move(owner)));
  if (rotation % 360 == 0) return image;
  return image.transformed(QTransform().rotate(rotation));
}

FrameSource::FrameSource(std::vector<PlayerSegment> segments) : segments_(std::move(segments)) {
  for (const PlayerSegment& segment : segments_) {
    offsets_.push_back(duration_);
    const double length = (segment.end - segment.start).seconds();
    duration_ += length > 0 ? length : 0;
  }
}

FrameSource::~FrameSource() = default;

bool FrameSource::openAt(std::size_t segment, double fileSeconds) {
  position_.reset();
  try {
    const PlayerSegment& clip = segments_[segment];
    auto position = std::make_unique<Position>();
    position->segment = segment;
    position->reader = std::make_unique<media::AssetReader>(clip.path);
    const auto tracks = position->reader->tracks(media::MediaType::video);
    if (tracks.empty()) return false;
    const MediaTime from = std::max(clip.start, MediaTime::fromSeconds(fileSeconds - kPreroll, 600));
    position->reader->timeRange = {from, clip.end - from};
    const QSize size = reducedDecodeSize(QSize(tracks.front().naturalWidth, tracks.front().naturalHeight),
                                         tracks.front().rotationDegrees, kLargestPicture);
    position->output = position->reader->addVideoOutput(tracks.front().trackID, std::max(size.width(), 0),
                                                        std::max(size.height(), 0));
    position->rotation = tracks.front().rotationDegrees;
    if (!position->reader->startReading()) return false;
    position_ = std::move(position);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

QImage FrameSource::frameAt(double seconds) {
  if (segments_.empty() || !(seconds >= 0)) seconds = 0;
  // The segment that plays at this time; the end of the timeline shows the
  // last segment's last frame.
  std::size_t segment = 0;
  while (segment + 1 < segments_.size() && seconds >= offsets_[segment + 1]) ++segment;
  if (segments_.empty()) return {};
  const double fileSeconds = segments_[segment].start.seconds() + (seconds - offsets_[segment]);

  const bool decodeOn = position_ && position_->segment == segment && position_->shown &&
                        position_->shown->presentationTime.seconds() <= fileSeconds &&
                        fileSeconds - position_->shown->presentationTime.seconds() < kDecodeOnLimit;
  if (!decodeOn && !openAt(segment, fileSeconds)) return {};
  Position& p = *position_;
  for (;;) {
    if (!p.next) p.next = p.output->copyNextSampleBuffer();
    if (!p.next || !p.next->pixelBuffer) break;
    if (p.shown && p.next->presentationTime.seconds() > fileSeconds) break;
    p.shown = std::move(p.next);
    p.next.reset();
  }
  if (!p.shown || !p.shown->pixelBuffer) return {};
  const media::PixelBufferRef& frame = p.shown->pixelBuffer;
  return uprightImage(frame, frame->baseAddress(), frame->width(), frame->height(), frame->bytesPerRow(), p.rotation);
}

}  // namespace pelorin::editor
