#pragma once
// The gallery's pages: a QML file and, for views that show models, the
// objects the page binds to (handed over as initial properties), or a loader
// that puts a view into the window the way the program does.
#include <QObject>
#include <QSize>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <vector>

class QQuickView;

namespace pelorin::ui::gallery {

struct Page {
  QString name;  // file name stem of the pictures
  QUrl source;
  // Makes the page's models; they live under `owner` until the page is done.
  std::function<QVariantMap(QObject& owner)> fixture;
  // The window's size; empty: the page's own implicit size.
  QSize size = {};
  // Loads the page into the view instead of `source` and `fixture`; false
  // when it could not.
  std::function<bool(QQuickView& view, QObject& owner)> load = {};
  // Runs once the page is laid out at its size, before the pictures.
  std::function<void(QQuickView& view)> ready = {};
};

std::vector<Page> pages();

}  // namespace pelorin::ui::gallery
