// gallery OUTPUT_DIR [PAGE...] (names or patterns such as "sidebar-*"): renders each page at the size it names (or
// its own) in the light and the dark appearance and writes
// OUTPUT_DIR/<page>-light.png and <page>-dark.png. The colours change in
// place between the two pictures. Before the pictures every page is checked
// for elided texts and for controls out of reach (FitCheck.h); the run fails
// when any page has one. Qt's own dialogs are pages too (DialogPages.h),
// photographed as the program opens them, in its language and palette.
#include <QApplication>
#include <QDir>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <QtQml/qqmlextensionplugin.h>
#include <algorithm>
#include <cstdio>

#include "AnimationClock.h"
#include "ApplicationPalette.h"
#include "DialogPages.h"
#include "FitCheck.h"
#include "GalleryMachine.h"
#include "GalleryPages.h"
#include "KitFonts.h"
#include "MainViewHost.h"
#include "Palette.h"
#include "QtTranslations.h"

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
using pelorin::ui::gallery::DialogPage;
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

// Opens the page's dialog, photographs it in both appearances once it is
// shown, then closes whatever is open until the opening call returns.
bool renderDialog(const DialogPage& page, const QDir& out) {
  constexpr int kTickMs = 20;
  constexpr int kPatienceMs = 10000;
  bool shot = false;
  bool written = true;
  int waited = 0;
  QTimer tick;
  tick.setInterval(kTickMs);
  QObject::connect(&tick, &QTimer::timeout, [&] {
    if (shot || waited > kPatienceMs) {
      if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
      return;
    }
    waited += kTickMs;
    QWidget* window = page.shown();
    if (!window) return;
    for (auto [override, suffix] : {std::pair{Palette::Override::Light, "light"}, {Palette::Override::Dark, "dark"}}) {
      Palette::instance().setAppearanceOverride(override);
      QApplication::processEvents();
      const QString path = out.filePath(QStringLiteral("%1-%2.png").arg(page.name, suffix));
      if (!window->grab().save(path)) {
        std::fprintf(stderr, "gallery: cannot write %s\n", qPrintable(path));
        written = false;
      } else {
        std::printf("gallery: %s\n", qPrintable(path));
      }
    }
    shot = true;
  });
  tick.start();
  page.open();
  if (!shot) std::fprintf(stderr, "gallery: %s: the dialog was not shown\n", qPrintable(page.name));
  return shot && written;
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
  // The dialogs open in the user's folders: these are the gallery's own.
  const QString userHome = home.filePath(QStringLiteral("home"));
  QDir().mkpath(userHome);
  qputenv("HOME", userHome.toLocal8Bit());
  QApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: gallery OUTPUT_DIR [PAGE...]\n");
    return 2;
  }
  pelorin::ui::KitFonts::install();
  pelorin::ui::QtTranslations::install();
  pelorin::ui::ApplicationPalette::follow(Palette::instance());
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
  const auto chosen = [&](const QString& name) {
    return wanted.empty() ||
           std::any_of(wanted.begin(), wanted.end(), [&](const auto& pattern) { return pattern.match(name).hasMatch(); });
  };
  for (const auto& page : pelorin::ui::gallery::pages())
    if (chosen(page.name)) ok = render(page, out, clock) && ok;
  for (const DialogPage& page : pelorin::ui::gallery::dialogPages(userHome))
    if (chosen(page.name)) ok = renderDialog(page, out) && ok;
  pelorin::shell::MainViewHost::setControlSettings(nullptr);
  pelorin::ui::gallery::GalleryMachine::shutDown();
  return ok ? 0 : 1;
}
