#pragma once
// The gallery's pages of the running program: the main view as the popover
// and the floating window show it, and the sidebar's whole column at every
// zoom, over the engine of the gallery's simulated machine.
#include <vector>

#include "GalleryPages.h"

namespace pelorin::ui::gallery {

void appendMainViewPages(std::vector<Page>& list);
void appendSidebarPages(std::vector<Page>& list);

}  // namespace pelorin::ui::gallery
