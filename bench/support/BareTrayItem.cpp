// The baseline of the idle-program benchmark: a bare Qt program that shows
// one tray item (when a display and a tray are there) and then only waits in
// its event loop. Whatever the real program costs beyond this, at rest and
// on its way to its status item, is its own.
#include <QApplication>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <cstdio>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  QPixmap pixmap(22, 22);
  pixmap.fill(Qt::transparent);
  QPainter(&pixmap).fillRect(5, 5, 12, 12, Qt::black);
  QSystemTrayIcon item{QIcon(pixmap)};
  item.setToolTip(QStringLiteral("baseline"));
  item.show();
  std::fprintf(stderr, "baseline: waiting\n");
  return app.exec();
}
