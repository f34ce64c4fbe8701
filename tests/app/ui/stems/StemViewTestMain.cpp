// Qt Quick Test runner for the stem views in qml/: the view modules are
// linked in statically, the fonts are the bundled ones, the palette starts
// light, and `fixtures` makes the objects the views bind to.
#include <QQmlContext>
#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest>

#include "KitFonts.h"
#include "Palette.h"
#include "StemViewFixtures.h"

Q_IMPORT_QML_PLUGIN(Pelorin_KitPlugin)
Q_IMPORT_QML_PLUGIN(Pelorin_StemsPlugin)

class StemViewTestSetup : public QObject {
  Q_OBJECT

 public slots:
  void applicationAvailable() {
    pelorin::ui::KitFonts::install();
    pelorin::ui::Palette::instance().setAppearanceOverride(pelorin::ui::Palette::Override::Light);
  }
  void qmlEngineAvailable(QQmlEngine* engine) {
    engine->addImportPath(QStringLiteral("qrc:/"));
    engine->rootContext()->setContextProperty(QStringLiteral("fixtures"),
                                              new pelorin::ui::stems::testing::StemViewFixtures(engine));
  }
};

QUICK_TEST_MAIN_WITH_SETUP(pelorin_stem_views, StemViewTestSetup)

#include "StemViewTestMain.moc"
