// Qt Quick Test runner for the effect panels' view tests in qml/: the view
// modules are linked in statically, the fonts are the bundled ones, the
// palette starts light, and `fixtures` makes the models the views bind to.
#include <QQmlContext>
#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest>

#include "EffectsFixtures.h"
#include "KitFonts.h"
#include "Palette.h"

Q_IMPORT_QML_PLUGIN(Pelorin_KitPlugin)
Q_IMPORT_QML_PLUGIN(Pelorin_PanelsPlugin)
Q_IMPORT_QML_PLUGIN(Pelorin_EffectsPlugin)

class EffectsViewTestSetup : public QObject {
  Q_OBJECT

 public slots:
  void applicationAvailable() {
    pelorin::ui::KitFonts::install();
    pelorin::ui::Palette::instance().setAppearanceOverride(pelorin::ui::Palette::Override::Light);
  }
  void qmlEngineAvailable(QQmlEngine* engine) {
    engine->addImportPath(QStringLiteral("qrc:/"));
    engine->rootContext()->setContextProperty(QStringLiteral("fixtures"),
                                              new pelorin::ui::testing::EffectsFixtures(engine));
  }
};

QUICK_TEST_MAIN_WITH_SETUP(pelorin_effect_views, EffectsViewTestSetup)

#include "EffectsViewTestMain.moc"
