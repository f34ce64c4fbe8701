#pragma once
// Application icons for the mix strip's chips: "image://appicon/<name>"
// gives the desktop icon theme's icon of that name. Names come from outside
// (the running applications), so only plain icon-theme names are looked up:
// anything that could reach another folder gives no image.
#include <QQuickImageProvider>

class QQmlEngine;

namespace pelorin::ui::sidebar {

class AppIconProvider : public QQuickImageProvider {
 public:
  AppIconProvider();
  QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;

  // Adds the provider to `engine` under "appicon" (once).
  static void install(QQmlEngine& engine);
  // True for a name the theme lookup may be given.
  static bool isPlainName(const QString& name);
};

}  // namespace pelorin::ui::sidebar
