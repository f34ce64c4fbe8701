#pragma once
// The gallery's pages of the stem views.
#include <vector>

#include "GalleryPages.h"

namespace pelorin::ui::gallery {

void addStemPages(std::vector<Page>& list);

}  // namespace pelorin::ui::gallery
