// Qt Quick Test runner for the sidebar's views in qml/: the kit and sidebar
// modules linked in statically, the bundled fonts, the light palette, and
// `fixtures` making the worlds the views bind to.
#include <QQmlContext>
#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest>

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
    pelorin::ui::KitFonts::install();
    pelorin::ui::Palette::instance().setAppearanceOverride(pelorin::ui::Palette::Override::Light);
  }
  void qmlEngineAvailable(QQmlEngine* engine) {
    engine->addImportPath(QStringLiteral("qrc:/"));
    engine->rootContext()->setContextProperty(QStringLiteral("fixtures"),
                                              new pelorin::ui::testing::SidebarFixtures(engine));
  }
};

QUICK_TEST_MAIN_WITH_SETUP(pelorin_sidebar_views, SidebarViewTestSetup)

#include "SidebarViewTestMain.moc"
