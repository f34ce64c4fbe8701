// Loading the main view with its start-up values.
#include "MainViewHost.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>
#include <QQuickItem>
#include <memory>

#include "AudioEngine.h"
#include "MainViewSettings.h"
#include "SidebarHost.h"

// The views' QML modules are linked in statically; whoever shows the main
// view registers them.
Q_IMPORT_QML_PLUGIN(Pelorin_KitPlugin)
Q_IMPORT_QML_PLUGIN(Pelorin_PanelsPlugin)
Q_IMPORT_QML_PLUGIN(Pelorin_MainWindowPlugin)
Q_IMPORT_QML_PLUGIN(Pelorin_StemsPlugin)
Q_IMPORT_QML_PLUGIN(Pelorin_RecordingPlugin)
Q_IMPORT_QML_PLUGIN(Pelorin_EffectsPlugin)

namespace pelorin::shell {

namespace {

// Carries the view's detachToggled() signal to the host's callback.
class DetachRelay : public QObject {
  Q_OBJECT
 public:
  DetachRelay(std::function<void()> callback, QObject* parent) : QObject(parent), callback_(std::move(callback)) {}
 public slots:
  void fire() {
    if (callback_) callback_();
  }

 private:
  std::function<void()> callback_;
};

// Carries the view's statusMenuRequested(x, y) signal to the host's callback.
class StatusMenuRelay : public QObject {
  Q_OBJECT
 public:
  StatusMenuRelay(std::function<void(QPoint)> callback, QObject* parent)
      : QObject(parent), callback_(std::move(callback)) {}
 public slots:
  void fire(qreal x, qreal y) {
    if (callback_) callback_(QPoint(qRound(x), qRound(y)));
  }

 private:
  std::function<void(QPoint)> callback_;
};

}  // namespace

namespace {
ControlSettings* programControlSettings = nullptr;
}

void MainViewHost::setControlSettings(ControlSettings* settings) { programControlSettings = settings; }

QUrl MainViewHost::mainViewSource() { return QUrl(QStringLiteral("qrc:/Pelorin/MainWindow/MainView.qml")); }

void MainViewHost::load(QQuickView& view, const MainViewOptions& options) {
  // One settings object for every main view: the popover and the floating
  // window show the same stored scale and sidebar width.
  static const std::unique_ptr<ui::MainViewSettings> settings = ui::MainViewSettings::userDefaults();
  view.engine()->addImportPath(QStringLiteral("qrc:/"));
  view.setResizeMode(QQuickView::SizeRootObjectToView);
  audio::AudioEngine* engine = options.engine;
  QVariantMap properties = SidebarHost::install(view, engine, programControlSettings);
  // The expert mode's editor; the main view hands it the equalizer, the
  // analyser and the sample rate when it loads it.
  auto* expertEditor = new QQmlComponent(view.engine(), QUrl(QStringLiteral("qrc:/Pelorin/Effects/ExpertEqualizerView.qml")),
                                         view.engine());
  properties.insert({
      {QStringLiteral("expertEditor"), QVariant::fromValue(expertEditor)},
      {QStringLiteral("equalizer"), QVariant::fromValue<QObject*>(engine ? &engine->equalizer() : nullptr)},
      {QStringLiteral("analyzer"), QVariant::fromValue<QObject*>(engine ? &engine->spectrumAnalyzer() : nullptr)},
      {QStringLiteral("sampleRate"), engine ? engine->sampleRate() : 48000.0},
      {QStringLiteral("settings"), QVariant::fromValue(settings.get())},
      {QStringLiteral("isFloatingWindow"), options.isFloatingWindow},
      {QStringLiteral("canDetach"), static_cast<bool>(options.onDetachToggle)},
  });
  view.setInitialProperties(properties);
  view.setSource(mainViewSource());
  QQuickItem* root = view.rootObject();
  if (!root) return;
  if (engine) {
    QObject::connect(engine, &audio::AudioEngine::sampleRateChanged, root,
                     [engine, root] { root->setProperty("sampleRate", engine->sampleRate()); });
    // The engine publishes meters and polls the application list only while
    // a main view is on screen.
    const void* key = &view;
    QObject::connect(&view, &QWindow::visibleChanged, engine,
                     [engine, key](bool visible) { engine->setViewShowing(key, visible); });
    QObject::connect(&view, &QObject::destroyed, engine, [engine, key] { engine->setViewShowing(key, false); });
    if (view.isVisible()) engine->setViewShowing(key, true);
  }
  if (options.onStatusMenu) {
    auto* relay = new StatusMenuRelay(options.onStatusMenu, root);
    QObject::connect(root, SIGNAL(statusMenuRequested(qreal, qreal)), relay, SLOT(fire(qreal, qreal)));
  }
  if (!options.onDetachToggle) return;
  auto* relay = new DetachRelay(options.onDetachToggle, root);
  QObject::connect(root, SIGNAL(detachToggled()), relay, SLOT(fire()));
}

}  // namespace pelorin::shell

#include "MainViewHost.moc"
