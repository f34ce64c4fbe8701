// Qt Quick Test runner for the view tests in qml/: the kit's module is linked
// in statically, the fonts are the bundled ones and the palette starts light.
#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest>

#include "KitFonts.h"
#include "Palette.h"

Q_IMPORT_QML_PLUGIN(Pelorin_KitPlugin)

class ViewTestSetup : public QObject {
  Q_OBJECT

 public slots:
  void applicationAvailable() {
    pelorin::ui::KitFonts::install();
    pelorin::ui::Palette::instance().setAppearanceOverride(pelorin::ui::Palette::Override::Light);
  }
  void qmlEngineAvailable(QQmlEngine* engine) { engine->addImportPath(QStringLiteral("qrc:/")); }
};

QUICK_TEST_MAIN_WITH_SETUP(pelorin_views, ViewTestSetup)

#include "ViewTestMain.moc"
