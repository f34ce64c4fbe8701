#pragma once
// The gallery's pages of the effect panels.
#include <vector>

#include "GalleryPages.h"

namespace pelorin::ui::gallery {

std::vector<Page> effectsPages();

}  // namespace pelorin::ui::gallery
