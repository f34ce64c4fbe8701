/*
 * Joins the pages of the separate areas into one list, in the order in which they will be
 * rendered. Some helpers append to the list themselves; the others return a list whose pages are
 * moved over.
 */
#include "GalleryPages.h"

#include "EditorPages.h"
#include "EffectsPages.h"
#include "OnboardingPages.h"
#include "RecordingPages.h"
#include "SidebarPages.h"
#include "StemPages.h"

namespace pelorin::ui::gallery {

std::vector<Page> pages() {
  std::vector<Page> list;
  list.push_back({"kit", QUrl("qrc:/Pelorin/Gallery/KitPage.qml"), {}});
  appendMainViewPages(list);
  appendSidebarPages(list);
  for (Page& page : recordingPages()) list.push_back(std::move(page));
  for (Page& page : onboardingPages()) list.push_back(std::move(page));
  for (auto& page : effectsPages()) list.push_back(std::move(page));
  addStemPages(list);
  for (Page& page : editorPages()) list.push_back(std::move(page));
  return list;
}

}  // namespace pelorin::ui::gallery
