// Pelorin: the tray program. It has no window at start; its interface is the
// status item and the windows it opens. It runs on the session's PipeWire
// server when one answers, else on the simulated audio system (whose
// devices and applications PELORIN_AUDIO_CONFIG may name); either way the
// installed driver bundle is loaded from the system root.
//
// One copy runs per user session: a second start asks the first to show
// itself and ends. Without a display (no DISPLAY, no WAYLAND_DISPLAY) the
// program runs on Qt's offscreen platform and shapes the sound all the same.
#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <fcntl.h>
#include <unistd.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "AppDelegate.h"
#include "AppSettings.h"
#include "ApplicationPalette.h"
#include "AudioClock.h"
#include "AudioEngine.h"
#include "FFmpegLog.h"
#include "KitFonts.h"
#include "LogindSleepWatcher.h"
#include "Palette.h"
#include "ProgramServices.h"
#include "QtTranslations.h"
#include "SingleInstance.h"
#include "StatusBarController.h"
#include "UserDefaults.h"
#include "VideoCompositor.h"
#include "RingFolder.h"
#include "onnxruntime/Runtime.h"
#include "hal/AudioHardwareConfig.h"
#include "hal/AudioSystem.h"
#include "pipewire/AudioSystemChoice.h"
#include "log/Logger.h"
#include "queue/QtMainQueue.h"

namespace {

// SIGINT, SIGTERM and SIGHUP write one byte here; the main queue reads it
// and quits.
int signalPipe[2] = {-1, -1};

void onSignal(int) {
  const char byte = 1;
  [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

bool hasVariable(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

// No display to draw on: the offscreen platform, unless another platform
// that needs none was asked for.
bool chooseWindowless() {
  if (hasVariable("DISPLAY") || hasVariable("WAYLAND_DISPLAY")) return false;
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (platform && *platform && std::string_view(platform) != "offscreen") return false;
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // The live separator's runtime writes nothing of its own anywhere.
  pelorin::ort::Runtime::keepTelemetryOff();
  const bool windowless = chooseWindowless();
  QApplication app(argc, argv);
  const pelorin::log::Logger log("Program");
  if (windowless) log.info("no display: running without windows");
  QApplication::setApplicationName("Pelorin");
  QApplication::setApplicationVersion(PELORIN_VERSION);
  QApplication::setOrganizationDomain("brennick.com");
  // An accessory program: closing its last window does not end it.
  QApplication::setQuitOnLastWindowClosed(false);
  pelorin::ui::KitFonts::install();
  // Qt's own dialogs speak the program's language and wear its palette.
  pelorin::ui::QtTranslations::install();
  pelorin::ui::ApplicationPalette::follow(pelorin::ui::Palette::instance());
  pelorin::media::sendFFmpegLogToProgramLog();

  pelorin::shell::SingleInstance instance(pelorin::shell::SingleInstance::sessionFolder());
  instance.windowless = windowless;
  switch (instance.claim()) {
    case pelorin::shell::SingleInstance::Claim::first:
      break;
    case pelorin::shell::SingleInstance::Claim::answered:
      log.info("already running: the running copy was asked to show itself");
      return 0;
    case pelorin::shell::SingleInstance::Claim::windowless:
      std::fprintf(stderr,
                   "pelorin: already running without a display, so it has no window to show. Reach it through its "
                   "control API (http://localhost:33773/ once \"apiEnabled\" is on in its settings), or end it "
                   "(Ctrl-C where it runs, or SIGTERM) and start it again with a display.\n");
      return 1;
    case pelorin::shell::SingleInstance::Claim::unanswered:
      log.error("already running, but the running copy did not answer");
      return 1;
  }

  auto hardware = pelorin::sim::AudioHardwareConfig::fromEnvironment();
  if (!hardware) {
    std::fprintf(stderr, "pelorin: %s\n", hardware.error().c_str());
    return 1;
  }
  const pelorin::sim::pw::ClientFiles clientFiles{pelorin::ring::ringFilePath(pelorin::ring::kClientFileName),
                                                  pelorin::ring::ringFilePath(pelorin::ring::kVolumeFileName)};
  auto audioSystem = pelorin::sim::pw::chooseAudioSystem(clientFiles);
  if (!audioSystem) {
    std::fprintf(stderr, "pelorin: %s\n", audioSystem.error().c_str());
    return 1;
  }
  log.info("%s", audioSystem->logLine.c_str());
  pelorin::QtMainQueue mainQueue;
  pelorin::sim::AudioSystem::Options options;
  options.hardware = std::move(*hardware);
  options.server = std::move(audioSystem->server);
  options.pluginFolder = pelorin::sim::PluginHost::pluginFolderIn(pelorin::sim::AudioSystem::defaultSystemRoot());
  pelorin::sim::AudioSystem system(std::move(options));
  // Wake-ups reach the engine through the workspace's did-wake notification.
  const auto sleepWatcher = pelorin::workspace::LogindSleepWatcher::start(pelorin::workspace::WakeNotifications::shared());

  pelorin::shell::ProgramServices services(system, mainQueue);
  auto delegateServices = services.delegateServices();
  delegateServices.windowless = windowless;
  pelorin::shell::AppDelegate delegate(std::move(delegateServices));
  instance.onShowRequested = [&delegate] { delegate.showInterface(); };

  // Signals only write to a pipe; the main queue wakes on it and quits
  // cleanly. Nothing polls for them.
  if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    log.error("no pipe for signals");
    return 1;
  }
  QSocketNotifier signalNotifier(signalPipe[0], QSocketNotifier::Read);
  QObject::connect(&signalNotifier, &QSocketNotifier::activated, &app, [] {
    char bytes[16];
    while (::read(signalPipe[0], bytes, sizeof bytes) > 0) {
    }
    QCoreApplication::quit();
  });
  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);
  // The terminal that started the program closed: the same clean stop (a
  // recording in progress is finished and kept). Started with hangups
  // ignored (nohup), it stays so.
  struct sigaction hangup{};
  if (::sigaction(SIGHUP, nullptr, &hangup) == 0 && hangup.sa_handler != SIG_IGN) std::signal(SIGHUP, onSignal);
  // Lines the real-time threads logged reach the console within a second;
  // a coarse timer, so the wake-ups fall in with others the system makes.
  QTimer drain;
  drain.setTimerType(Qt::VeryCoarseTimer);
  QObject::connect(&drain, &QTimer::timeout, &app, [] { pelorin::log::drainRealtime(); });
  drain.start(1000);

  QTimer::singleShot(0, &delegate, &pelorin::shell::AppDelegate::applicationDidFinishLaunching);
  const int status = app.exec();
  delegate.applicationWillTerminate();
  // Exports end with the program: cancelled, and their workers given a moment
  // to remove their unfinished files. Nothing waits longer than that.
  pelorin::editor::cancelAllExports(std::chrono::milliseconds(1500));
  pelorin::log::drainRealtime();
  if (system.blocksLetGo() > 0) {
    // An effect unit's render never returned: its thread is still inside the
    // unit's code, using the engine. Tearing them down under it could crash
    // the program or never end, so it ends here once the settings are written.
    log.error("a render thread is still inside an effect unit that never returned: ending without tearing down");
    pelorin::defaults::UserDefaults::standard().synchronize();
    pelorin::log::drainRealtime();
    std::fflush(nullptr);
    std::_Exit(status);
  }
  return status;
}
