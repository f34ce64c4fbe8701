// Pelorin: starts the audio engine on the simulated audio system, shows the
// main view in a window on it and runs until interrupted or the window
// closes. The simulated system root holds the installed driver bundle;
// PELORIN_AUDIO_CONFIG may name the devices and applications.
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>
#include <atomic>
#include <memory>
#include <csignal>
#include <cstdio>

#include "AudioEngine.h"
#include "KitFonts.h"
#include "MainViewSettings.h"
#include "Palette.h"
#include "LogindSleepWatcher.h"
#include "hal/AudioHardwareConfig.h"
#include "hal/AudioSystem.h"
#include "log/Logger.h"
#include "queue/QtMainQueue.h"

Q_IMPORT_QML_PLUGIN(Pelorin_KitPlugin)
Q_IMPORT_QML_PLUGIN(Pelorin_PanelsPlugin)
Q_IMPORT_QML_PLUGIN(Pelorin_MainWindowPlugin)

namespace {

std::atomic<bool> interrupted{false};

void onSignal(int) { interrupted.store(true); }

// The main view in a window of its own, on the engine's equalizer, analyser
// and sample rate.
std::unique_ptr<QQuickView> showMainView(pelorin::audio::AudioEngine& engine, pelorin::ui::MainViewSettings& settings) {
  auto view = std::make_unique<QQuickView>();
  view->engine()->addImportPath(QStringLiteral("qrc:/"));
  view->setTitle(QStringLiteral("Pelorin"));
  view->setColor(pelorin::ui::Palette::instance().windowBackground());
  QObject::connect(&pelorin::ui::Palette::instance(), &pelorin::ui::Palette::appearanceChanged, view.get(),
                   [window = view.get()] { window->setColor(pelorin::ui::Palette::instance().windowBackground()); });
  view->setInitialProperties({{"equalizer", QVariant::fromValue<QObject*>(&engine.equalizer())},
                              {"analyzer", QVariant::fromValue<QObject*>(&engine.spectrumAnalyzer())},
                              {"sampleRate", engine.sampleRate()},
                              {"settings", QVariant::fromValue(&settings)},
                              {"isFloatingWindow", true}});
  view->setResizeMode(QQuickView::SizeRootObjectToView);
  view->setSource(QUrl(QStringLiteral("qrc:/Pelorin/MainWindow/MainView.qml")));
  if (view->status() != QQuickView::Ready) {
    for (const auto& error : view->errors()) std::fprintf(stderr, "pelorin: %s\n", qPrintable(error.toString()));
    return nullptr;
  }
  QObject::connect(&engine, &pelorin::audio::AudioEngine::sampleRateChanged, view->rootObject(),
                   [&engine, root = view->rootObject()] { root->setProperty("sampleRate", engine.sampleRate()); });
  view->resize(860, 660);
  view->setMinimumSize(QSize(860, 660));
  view->show();
  return view;
}

}  // namespace

int main(int argc, char** argv) {
  // Without a display the engine still runs; the window is drawn off screen.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
      qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
    std::fprintf(stderr, "pelorin: no display; the main view is drawn off screen\n");
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  QGuiApplication app(argc, argv);
  QCoreApplication::setApplicationName("Pelorin");
  pelorin::ui::KitFonts::install();

  auto hardware = pelorin::sim::AudioHardwareConfig::fromEnvironment();
  if (!hardware) {
    std::fprintf(stderr, "pelorin: %s\n", hardware.error().c_str());
    return 1;
  }

  pelorin::QtMainQueue mainQueue;
  pelorin::sim::AudioSystem::Options options;
  options.hardware = std::move(*hardware);
  options.pluginFolder = pelorin::sim::PluginHost::pluginFolderIn(pelorin::sim::AudioSystem::defaultSystemRoot());
  pelorin::sim::AudioSystem system(std::move(options));
  // Wake-ups reach the engine through the workspace's did-wake notification.
  const auto sleepWatcher = pelorin::workspace::LogindSleepWatcher::start(pelorin::workspace::WakeNotifications::shared());
  pelorin::audio::AudioEngine engine(system, mainQueue);
  const auto settings = pelorin::ui::MainViewSettings::userDefaults();
  const auto mainView = showMainView(engine, *settings);
  if (!mainView) return 1;

  // Signals only set a flag; the main queue notices it and quits cleanly.
  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, &app, [] {
    pelorin::log::drainRealtime();
    if (interrupted.load()) QCoreApplication::quit();
  });
  watch.start(100);

  const int status = app.exec();
  engine.stop();
  pelorin::log::drainRealtime();
  return status;
}
