#pragma once
// The modal open panel of the recent-recordings list: one movie file (MPEG-4,
// QuickTime and other movie types), no folders. None when cancelled.
#include <QUrl>
#include <optional>

namespace pelorin::ui::recording {

std::optional<QUrl> runOpenVideoPanel();

}  // namespace pelorin::ui::recording
