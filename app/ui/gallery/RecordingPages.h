#pragma once
// The gallery's pages of the recording views: the recording panel in each
// state, the floating controls, the recent recordings and the Studio window.
// The screen states need the X display (the gallery runs under its own).
#include <vector>

#include "GalleryPages.h"

namespace pelorin::ui::gallery {

std::vector<Page> recordingPages();

}  // namespace pelorin::ui::gallery
