// Qt Quick Test runner for the editor's views: the kit and the editor module
// linked in statically, the palette light, and `fixtures` making the models.
#include <QQmlContext>
#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest>

#include "EditorFixtures.h"
#include "KitFonts.h"
#include "Palette.h"

Q_IMPORT_QML_PLUGIN(Pelorin_KitPlugin)
Q_IMPORT_QML_PLUGIN(Pelorin_EditorPlugin)

class EditorViewTestSetup : public QObject {
  Q_OBJECT

 public slots:
  void applicationAvailable() {
    pelorin::ui::KitFonts::install();
    pelorin::ui::Palette::instance().setAppearanceOverride(pelorin::ui::Palette::Override::Light);
  }
  void qmlEngineAvailable(QQmlEngine* engine) {
    engine->addImportPath(QStringLiteral("qrc:/"));
    engine->rootContext()->setContextProperty(QStringLiteral("fixtures"),
                                              new pelorin::editor::test::EditorFixtures(engine));
  }
};

QUICK_TEST_MAIN_WITH_SETUP(pelorin_editor_views, EditorViewTestSetup)

#include "EditorViewTestMain.moc"
