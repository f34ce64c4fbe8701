// gallery OUTPUT_DIR [PAGE...] (names or patterns such as "sidebar-*"): renders each page at the size it names (or
// its own) in the light and the dark appearance and writes
// OUTPUT_DIR/<page>-light.png and <page>-dark.png. The colours change in
// place between the two pictures. Before the pictures every page is checked
// for elided texts and for controls out of reach (FitCheck.h); the run fails
// when any page has one.
#include <QDir>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <algorithm>
#include <cstdio>

#include "AnimationClock.h"
#include "FitCheck.h"
#include "GalleryMachine.h"
#include "GalleryPages.h"
#include "KitFonts.h"
#include "MainViewHost.h"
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
using pelorin::ui::gallery::AnimationClock;
using pelorin::ui::gallery::Page;

QSize sizeOf(const Page& page, QQuickItem* root) {
  if (!page.size.isEmpty()) return page.size;
  return QSize(int(root->implicitWidth() > 0 ? root->implicitWidth() : root->width()),
               int(root->implicitHeight() > 0 ? root->implicitHeight() : root->height()));
}

bool render(const Page& page, const QDir& out, AnimationClock& clock) {
  QObject owner;
  QQuickView view;
  view.engine()->addImportPath(QStringLiteral("qrc:/"));
  bool loaded = true;
  if (page.load) {
    loaded = page.load(view, owner);
  } else {
    if (page.fixture) view.setInitialProperties(page.fixture(owner));
    view.setSource(page.source);
  }
  if (!loaded || view.status() != QQuickView::Ready || !view.rootObject()) {
    for (const auto& error : view.errors()) std::fprintf(stderr, "%s\n", qPrintable(error.toString()));
    std::fprintf(stderr, "gallery: %s: cannot load the page\n", qPrintable(page.name));
    return false;
  }
  QQuickItem* root = view.rootObject();
  view.setResizeMode(QQuickView::SizeRootObjectToView);
  view.show();
  // Layouts settle over a few polish passes; a page without a size of its
  // own takes its ideal size once they have.
  for (int pass = 0; pass < 3; ++pass) {
    view.resize(sizeOf(page, root));
    clock.settle(100);
  }
  if (page.ready) page.ready(view);
  clock.settle();

  bool fits = true;
  for (const auto& problem : pelorin::ui::gallery::fitProblems(view)) {
    std::fprintf(stderr, "gallery: %s: %s: %s\n", qPrintable(page.name), qPrintable(problem.what),
                 qPrintable(problem.item));
    fits = false;
  }
  for (auto [override, suffix] : {std::pair{Palette::Override::Light, "light"}, {Palette::Override::Dark, "dark"}}) {
    Palette::instance().setAppearanceOverride(override);
    // The switch's colour change and other short animations end first.
    clock.settle();
    const QString path = out.filePath(QStringLiteral("%1-%2.png").arg(page.name, suffix));
    if (!view.grabWindow().save(path)) {
      std::fprintf(stderr, "gallery: cannot write %s\n", qPrintable(path));
      return false;
    }
    std::printf("gallery: %s\n", qPrintable(path));
  }
  return fits;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND")) qputenv("QT_QUICK_BACKEND", "software");
  // The program's settings and data of this run only, never the user's.
  QTemporaryDir home;
  if (!home.isValid()) {
    std::fprintf(stderr, "gallery: cannot make a temporary folder\n");
    return 1;
  }
  qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toLocal8Bit());
  qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toLocal8Bit());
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
  // Page names, or patterns such as "sidebar-*".
  std::vector<QRegularExpression> wanted;
  for (int i = 2; i < argc; ++i)
    wanted.emplace_back(QRegularExpression::fromWildcard(QString::fromLocal8Bit(argv[i])));
  AnimationClock clock;
  bool ok = true;
  for (const auto& page : pelorin::ui::gallery::pages()) {
    const bool chosen = wanted.empty() || std::any_of(wanted.begin(), wanted.end(), [&](const auto& pattern) {
                          return pattern.match(page.name).hasMatch();
                        });
    if (!chosen) continue;
    ok = render(page, out, clock) && ok;
  }
  pelorin::shell::MainViewHost::setControlSettings(nullptr);
  pelorin::ui::gallery::GalleryMachine::shutDown();
  return ok ? 0 : 1;
}
