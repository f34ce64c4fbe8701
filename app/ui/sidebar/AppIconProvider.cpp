/*
 * Serves theme icons to QML as images. Each request is decoded, checked as a plain name, looked up
 * in the icon theme and rendered at the wanted size; a name that fails on the way gives a null
 * image.
 */
#include "AppIconProvider.h"

#include <QIcon>
#include <QQmlEngine>
#include <QUrl>

namespace pelorin::ui::sidebar {

namespace {
constexpr int kDefaultSide = 26;  // the chip's 13 points at twice the density
}

AppIconProvider::AppIconProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

bool AppIconProvider::isPlainName(const QString& name) {
  // Refusing a leading dot also rules out "." and "..".
  if (name.isEmpty() || name.size() > 255 || name.startsWith(QLatin1Char('.'))) return false;
  for (const QChar c : name)
    if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.isSpace() || c.category() == QChar::Other_Control)
      return false;
  return true;
}

QImage AppIconProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize) {
  // Decoded before the check, so that "a%2Fb" is judged as "a/b" and refused.
  const QString name = QUrl::fromPercentEncoding(id.toUtf8());
  QImage image;
  if (isPlainName(name) && QIcon::hasThemeIcon(name)) {
    // A size with only one positive side, such as 26 x 0, counts as empty and gets the default.
    const QSize side = requestedSize.isValid() && !requestedSize.isEmpty() ? requestedSize
                                                                             : QSize(kDefaultSide, kDefaultSide);
    image = QIcon::fromTheme(name).pixmap(side).toImage();
  }
  if (size) *size = image.size();
  return image;
}

void AppIconProvider::install(QQmlEngine& engine) {
  const QString id = QStringLiteral("appicon");
  // The engine takes ownership of the provider. Adding another under the same id would replace the
  // first, hence the test.
  if (!engine.imageProvider(id)) engine.addImageProvider(id, new AppIconProvider);
}

}  // namespace pelorin::ui::sidebar
