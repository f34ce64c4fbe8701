#pragma once
// The gallery's pages of the onboarding window: each step, and the driver
// step in each install state.
#include <vector>

#include "GalleryPages.h"

namespace pelorin::ui::gallery {

std::vector<Page> onboardingPages();

}  // namespace pelorin::ui::gallery
