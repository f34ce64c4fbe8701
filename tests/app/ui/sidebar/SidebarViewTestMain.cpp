// Qt Quick Test runner for the sidebar's views in qml/: the kit and sidebar
// modules linked in statically, the bundled fonts, the light palette, and
// `fixtures` making the worlds the views bind to, and an icon theme of its own
// ("pelorin-test": one red application icon, and a red image outside the
// theme that no icon name may reach).
#include <QDir>
#include <QIcon>
#include <QImage>
#include <QQmlContext>
#include <QTemporaryDir>
#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest>

#include "AppIconProvider.h"
#include "KitFonts.h"
#include "Palette.h"
#include "SidebarFixtures.h"

Q_IMPORT_QML_PLUGIN(Pelorin_KitPlugin)
Q_IMPORT_QML_PLUGIN(Pelorin_SidebarPlugin)
Q_IMPORT_QML_PLUGIN(Pelorin_EffectsPlugin)
Q_IMPORT_QML_PLUGIN(Pelorin_RecordingPlugin)
Q_IMPORT_QML_PLUGIN(Pelorin_StemsPlugin)

class SidebarViewTestSetup : public QObject {
  Q_OBJECT

 public slots:
  void applicationAvailable() {
    static QTemporaryDir themes;
    const QDir root(themes.path());
    root.mkpath(QStringLiteral("pelorin-test/16x16/apps"));
    QFile index(root.filePath(QStringLiteral("pelorin-test/index.theme")));
    if (index.open(QIODevice::WriteOnly))
      index.write("[Icon Theme]\nName=pelorin-test\nDirectories=16x16/apps\n\n[16x16/apps]\nSize=16\nType=Fixed\n");
    index.close();
    QImage red(16, 16, QImage::Format_ARGB32);
    red.fill(Qt::red);
    red.save(root.filePath(QStringLiteral("pelorin-test/16x16/apps/pelorin-test-app.png")));
    red.save(root.filePath(QStringLiteral("outside.png")));
    QIcon::setThemeSearchPaths({themes.path()});
    QIcon::setThemeName(QStringLiteral("pelorin-test"));
    pelorin::ui::KitFonts::install();
    pelorin::ui::Palette::instance().setAppearanceOverride(pelorin::ui::Palette::Override::Light);
  }
  void qmlEngineAvailable(QQmlEngine* engine) {
    engine->addImportPath(QStringLiteral("qrc:/"));
    pelorin::ui::sidebar::AppIconProvider::install(*engine);
    engine->rootContext()->setContextProperty(QStringLiteral("fixtures"),
                                              new pelorin::ui::testing::SidebarFixtures(engine));
  }
};

QUICK_TEST_MAIN_WITH_SETUP(pelorin_sidebar_views, SidebarViewTestSetup)

#include "SidebarViewTestMain.moc"
