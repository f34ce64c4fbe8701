/*
 * Reads a movie's tracks and duration into an untrimmed clip with a fresh id, either on the
 * caller's thread or on a detached one that reports through a future.
 */
#include "ClipLoader.h"

#include <QPromise>
#include <cmath>
#include <thread>

#include "AssetReader.h"

namespace pelorin::editor {

std::optional<VideoClip> loadClipNow(const QUrl& url) {
  if (!url.isLocalFile()) return std::nullopt;
  try {
    media::AssetReader reader(url.toLocalFile().toStdString());
    const auto video = reader.tracks(media::MediaType::video);
    if (video.empty()) return std::nullopt;
    const media::MediaTime duration = reader.duration();
    // The negated comparison also rejects a duration that comes out as NaN.
    if (!duration.isValid() || !(duration.seconds() > 0)) return std::nullopt;
    const media::AssetTrack& track = video.front();
    QSizeF size(track.orientedWidth(), track.orientedHeight());
    // A track without a usable size still gives a clip, with 1920 x 1080 assumed.
    if (!(size.width() > 0 && size.height() > 0)) size = QSizeF(1920, 1080);
    VideoClip clip;
    clip.id = QUuid::createUuid();
    clip.url = url;
    clip.assetDuration = duration;
    // Zero in the duration's own timescale, so both trim points count in the same units.
    clip.trimStart = media::MediaTime{0, duration.timescale};
    clip.trimEnd = duration;
    clip.naturalSize = size;
    clip.hasAudio = !reader.tracks(media::MediaType::audio).empty();
    return clip;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

QFuture<std::optional<VideoClip>> loadClip(const QUrl& url) {
  auto promise = std::make_shared<QPromise<std::optional<VideoClip>>>();
  QFuture<std::optional<VideoClip>> future = promise->future();
  promise->start();
  // The thread shares ownership of the promise, which therefore outlives this call. Nothing joins
  // the thread, and dropping the future does not stop the load.
  std::thread([promise, url] {
    promise->addResult(loadClipNow(url));
    promise->finish();
  }).detach();
  return future;
}

}  // namespace pelorin::editor
