// Pelorin: starts the audio engine on the simulated audio system and runs
// until interrupted. The simulated system root holds the installed driver
// bundle; PELORIN_AUDIO_CONFIG may name the devices and applications.
#include <QCoreApplication>
#include <QTimer>
#include <atomic>
#include <csignal>
#include <cstdio>

#include "AppControlSettings.h"
#include "AudioEngine.h"
#include "LogindSleepWatcher.h"
#include "hal/AudioHardwareConfig.h"
#include "hal/AudioSystem.h"
#include "log/Logger.h"
#include "queue/QtMainQueue.h"

namespace {

std::atomic<bool> interrupted{false};

void onSignal(int) { interrupted.store(true); }

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName("Pelorin");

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
  // The control server reads its switch and token from the settings; it
  // starts with the engine when the API is enabled.
  pelorin::shell::AppControlSettings controlSettings(pelorin::shell::AppSettings::shared());
  pelorin::shell::HTTPServer::setSharedSettings(&controlSettings);
  pelorin::audio::AudioEngine engine(system, mainQueue);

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
