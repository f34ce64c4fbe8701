#pragma once
// The editor window's gallery pages: empty, one clip, several clips with
// overlays, and the export area ready, exporting and failed.
#include <vector>

#include "GalleryPages.h"

namespace pelorin::ui::gallery {

std::vector<Page> editorPages();

}  // namespace pelorin::ui::gallery
