#include "GalleryPages.h"

namespace pelorin::ui::gallery {

std::vector<Page> pages() {
  std::vector<Page> list;
  list.push_back({"kit", QUrl("qrc:/Pelorin/Gallery/KitPage.qml"), {}});
  return list;
}

}  // namespace pelorin::ui::gallery
