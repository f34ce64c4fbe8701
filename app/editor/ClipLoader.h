#pragma once
// Turns a movie file into a timeline clip: its first video track, a positive
// duration, the displayed size (rotation applied) and whether it has sound.
// A file that cannot serve as a clip gives no clip, never an error.
#include <QFuture>
#include <QUrl>
#include <optional>

#include "VideoClip.h"

namespace pelorin::editor {

// Synchronous form, for background threads and tests.
std::optional<VideoClip> loadClipNow(const QUrl& url);

// Runs on a background thread; the future resolves with the clip or none.
QFuture<std::optional<VideoClip>> loadClip(const QUrl& url);

}  // namespace pelorin::editor
