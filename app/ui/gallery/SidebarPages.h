#pragma once
// The gallery's pages of the sidebar: the whole control-panel column at
// scale 1 and 1.6, and the per-application mix strip.
#include <vector>

#include "GalleryPages.h"

namespace pelorin::ui::gallery {

void appendSidebarPages(std::vector<Page>& list);

}  // namespace pelorin::ui::gallery
