/*
 * Builds the sidebar and the mix strip that the main view shows, and returns them as initial
 * properties for it. Models made from the audio engine are published as context properties of the
 * view, and short QML sources compiled here refer to them by those names. The names in the sources
 * and in the setContextProperty() calls must therefore stay the same. The models and components
 * are children of the view and go with it, while the engine is only pointed to and must outlive
 * them.
 */
#include "SidebarHost.h"

#include <QDesktopServices>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>

#include "ApiModuleModel.h"
#include "AppIconProvider.h"
#include "AppMixModel.h"
#include "AudioEngine.h"
#include "ControlPanelModel.h"

Q_IMPORT_QML_PLUGIN(Pelorin_SidebarPlugin)
Q_IMPORT_QML_PLUGIN(Pelorin_EffectsPlugin)
Q_IMPORT_QML_PLUGIN(Pelorin_RecordingPlugin)
Q_IMPORT_QML_PLUGIN(Pelorin_StemsPlugin)
Q_IMPORT_QML_PLUGIN(Pelorin_ControlPlugin)

namespace pelorin::shell {

namespace {

// The source is inline text, so the URL serves as the base for relative names and as the file name
// in QML error messages.
QQmlComponent* component(QQuickView& view, const char* source) {
  auto* c = new QQmlComponent(view.engine(), &view);
  c->setData(source, QUrl(QStringLiteral("qrc:/pelorin/shell/SidebarHost.qml")));
  return c;
}

}  // namespace

QVariantMap SidebarHost::install(QQuickView& view, audio::AudioEngine* engine, ControlSettings* controlSettings) {
  // Without an engine there is nothing to bind to; the empty map leaves `sidebar` and `mixStrip`
  // unset, and MainViewHost::load() still adds its other properties.
  if (!engine) return {};
  ui::sidebar::ControlPanelServices services;
  services.engine = engine;
  services.equalizer = &engine->equalizer();
  services.presets = [engine] { return engine->presets(); };
  services.deviceName = [engine](quint32 id) { return engine->deviceName(id); };
  services.requestMicrophonePermission = [engine] { engine->requestMicrophonePermission(); };
  services.openUrl = [](const QUrl& address) { QDesktopServices::openUrl(address); };
  // The services move into the model, and their lambdas keep the raw engine pointer for as long as
  // the model lives.
  auto* panelModel = new ui::sidebar::ControlPanelModel(std::move(services), &view);
  auto* mixModel = new ui::sidebar::AppMixModel(&engine->nowPlaying(), &view);

  ui::sidebar::AppIconProvider::install(*view.engine());
  QQmlContext* context = view.rootContext();
  context->setContextProperty(QStringLiteral("pelorinEngine"), engine);
  context->setContextProperty(QStringLiteral("pelorinPanelModel"), panelModel);
  context->setContextProperty(QStringLiteral("pelorinMixModel"), mixModel);

  // The control server's module only over the program's settings.
  const char* apiModule = "";
  // The model and the QML line that names it are added together, so the source never refers to
  // pelorinApiModel when it was not published.
  if (controlSettings) {
    auto* apiModel = new ApiModuleModel(*controlSettings, engine->httpServer(), ApiModuleModel::systemPasteboard(), &view);
    context->setContextProperty(QStringLiteral("pelorinApiModel"), apiModel);
    apiModule = "  apiModule: Component { ApiModule { model: pelorinApiModel } }\n";
  }
  // apiModule is either empty or one complete property line, so it fits before the closing brace
  // in both cases.
  const QByteArray panelSource = QByteArray("import Pelorin.Control\n"
                                            "import Pelorin.Sidebar\n"
                                            "import QtQuick\n"
                                            "ControlPanel {\n"
                                            "  engine: pelorinEngine\n"
                                            "  model: pelorinPanelModel\n") +
                                 apiModule + "}\n";
  QQmlComponent* sidebar = component(view, panelSource.constData());
  QQmlComponent* mixStrip = component(view,
                                      "import Pelorin.Sidebar\n"
                                      "MixStrip {\n"
                                      "  mixModel: pelorinMixModel\n"
                                      "  outputLevel: pelorinEngine.displayOutputPeak\n"
                                      "}\n");
  // The keys must match property names of the main view's root, since the map ends up in
  // setInitialProperties().
  return {{QStringLiteral("sidebar"), QVariant::fromValue(sidebar)},
          {QStringLiteral("mixStrip"), QVariant::fromValue(mixStrip)}};
}

}  // namespace pelorin::shell
