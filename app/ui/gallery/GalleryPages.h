#pragma once
// The gallery's pages: a QML file and, for views that show models, the
// objects the page binds to (handed over as initial properties).
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <vector>

namespace pelorin::ui::gallery {

struct Page {
  QString name;  // file name stem of the pictures
  QUrl source;
  // Makes the page's models; they live under `owner` until the page is done.
  std::function<QVariantMap(QObject& owner)> fixture;
};

std::vector<Page> pages();

}  // namespace pelorin::ui::gallery
