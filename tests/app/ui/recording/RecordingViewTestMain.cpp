// Qt Quick Test runner for the recording views in qml/: the views' modules
// linked in statically, the bundled fonts, the light palette, and
// `fixtures` for the recorders and the history the views bind to.
#include <QQmlContext>
#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest>

#include "KitFonts.h"
#include "Palette.h"
#include "RecordingViewFixtures.h"

Q_IMPORT_QML_PLUGIN(Pelorin_KitPlugin)
Q_IMPORT_QML_PLUGIN(Pelorin_RecordingPlugin)

class RecordingViewTestSetup : public QObject {
  Q_OBJECT

 public slots:
  void applicationAvailable() {
    pelorin::ui::KitFonts::install();
    pelorin::ui::Palette::instance().setAppearanceOverride(pelorin::ui::Palette::Override::Light);
  }
  void qmlEngineAvailable(QQmlEngine* engine) {
    engine->addImportPath(QStringLiteral("qrc:/"));
    engine->rootContext()->setContextProperty(
        QStringLiteral("fixtures"), new pelorin::ui::recording::views_test::RecordingViewFixtures(engine));
  }
};

QUICK_TEST_MAIN_WITH_SETUP(pelorin_recording_views, RecordingViewTestSetup)

#include "RecordingViewTestMain.moc"
