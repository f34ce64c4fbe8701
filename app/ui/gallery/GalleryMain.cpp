// gallery OUTPUT_DIR [PAGE...]: renders each page in the light and the dark
// appearance at scale 1 and writes OUTPUT_DIR/<page>-light.png and
// <page>-dark.png. The colours change in place between the two pictures.
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QtQml/qqmlextensionplugin.h>
#include <cstdio>

#include "GalleryPages.h"
#include "KitFonts.h"
#include "Palette.h"

Q_IMPORT_QML_PLUGIN(Pelorin_KitPlugin)
Q_IMPORT_QML_PLUGIN(Pelorin_PanelsPlugin)
Q_IMPORT_QML_PLUGIN(Pelorin_MainWindowPlugin)
Q_IMPORT_QML_PLUGIN(Pelorin_SidebarPlugin)
Q_IMPORT_QML_PLUGIN(Pelorin_RecordingPlugin)
Q_IMPORT_QML_PLUGIN(Pelorin_EffectsPlugin)
Q_IMPORT_QML_PLUGIN(Pelorin_StemsPlugin)
Q_IMPORT_QML_PLUGIN(Pelorin_EditorPlugin)

namespace {

using pelorin::ui::Palette;

bool render(const pelorin::ui::gallery::Page& page, const QDir& out) {
  QObject owner;
  QQuickView view;
  view.engine()->addImportPath(QStringLiteral("qrc:/"));
  if (page.fixture) view.setInitialProperties(page.fixture(owner));
  view.setSource(page.source);
  if (view.status() != QQuickView::Ready || !view.rootObject()) {
    for (const auto& error : view.errors()) std::fprintf(stderr, "%s\n", qPrintable(error.toString()));
    return false;
  }
  QQuickItem* root = view.rootObject();
  view.setResizeMode(QQuickView::SizeRootObjectToView);
  view.show();
  // Layouts settle over a few polish passes; size the window to the page's
  // ideal size once they have.
  for (int pass = 0; pass < 3; ++pass) {
    view.resize(int(root->implicitWidth() > 0 ? root->implicitWidth() : root->width()),
                int(root->implicitHeight() > 0 ? root->implicitHeight() : root->height()));
    QCoreApplication::processEvents();
  }
  // Let the views' short animations (a fade of 0.15 s, a switch of 0.12 s) end.
  QElapsedTimer settle;
  settle.start();
  while (settle.elapsed() < 300) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  for (auto [override, suffix] : {std::pair{Palette::Override::Light, "light"}, {Palette::Override::Dark, "dark"}}) {
    Palette::instance().setAppearanceOverride(override);
    QCoreApplication::processEvents();
    const QString path = out.filePath(QStringLiteral("%1-%2.png").arg(page.name, suffix));
    if (!view.grabWindow().save(path)) {
      std::fprintf(stderr, "gallery: cannot write %s\n", qPrintable(path));
      return false;
    }
    std::printf("gallery: %s\n", qPrintable(path));
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND")) qputenv("QT_QUICK_BACKEND", "software");
  QGuiApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: gallery OUTPUT_DIR [PAGE...]\n");
    return 2;
  }
  pelorin::ui::KitFonts::install();
  QDir out(QString::fromLocal8Bit(argv[1]));
  if (!out.mkpath(QStringLiteral("."))) {
    std::fprintf(stderr, "gallery: cannot create %s\n", argv[1]);
    return 1;
  }
  QStringList wanted;
  for (int i = 2; i < argc; ++i) wanted << QString::fromLocal8Bit(argv[i]);
  bool ok = true;
  for (const auto& page : pelorin::ui::gallery::pages()) {
    if (!wanted.isEmpty() && !wanted.contains(page.name)) continue;
    ok = render(page, out) && ok;
  }
  return ok ? 0 : 1;
}
