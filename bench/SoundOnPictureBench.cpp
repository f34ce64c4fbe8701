// How far a screen take's sound moves against its picture, on an idle
// machine (the baseline) and beside stress-ng --cpu at three times the core
// count, measured as the flash-and-click test does (SoundOnPicture.h): the
// engine on the real audio clock plays an application that clicks every
// second, a window shows the host clock's millisecond, and a take of that
// window is recorded for PELORIN_SYNC_SECONDS (12 unless set) with a pause
// halfway. Each click's place in the clock's second is read back from the
// file; while sound and picture keep together it does not move.
//
// Counters: moved_ms (the largest distance of a click's place from the
// median of them all), moved_ratio_to_idle (that against the idle run's),
// clicks, renderer_late_wakes (the engine's render thread waking a whole
// period or more late, from its log) and load (the one-minute load average).
// On a loaded machine the speakers themselves play late for a few seconds
// after the renderer misses periods; that shows in moved_ms too.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <QCoreApplication>
#include <QUrl>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "AudioEngine.h"
#include "RecorderTestSupport.h"
#include "ScreenRecorder.h"
#include "ShareableContent.h"
#include "SoundOnPicture.h"
#include "log/Logger.h"
#include "queue/ManualMainQueue.h"
#include "support/InstalledDriver.h"

extern char** environ;

using namespace pelorin;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

double idleMoved = 0;

pid_t startStress(int workers, int seconds) {
  const std::vector<std::string> args{"stress-ng", "--cpu", std::to_string(workers), "--timeout",
                                      std::to_string(seconds) + "s", "--quiet"};
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  return pid;
}

void stopStress(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
}

// One take; the clicks' places and the render thread's late wakes.
std::vector<testing::ClickPhase> take(int seconds, int& lateWakes) {
  testing::InstalledDriver driver;
  auto logs = std::make_shared<log::CaptureSink>();
  log::setSink(logs);
  const fs::path dir = driver.root() / "take";
  fs::create_directories(dir);
  sim::HardwareDeviceConfig speakers;
  speakers.name = "Speakers";
  speakers.uid = "spk";
  speakers.outputChannels = 2;
  speakers.bufferFrameSize = 512;
  sim::AudioSystem::Options o;
  o.hardware.devices = {speakers};
  o.pluginFolder = driver.pluginFolder();
  std::vector<testing::ClickPhase> clicks;
  {
    sim::AudioSystem system(o);
    ManualMainQueue queue;
    ::setenv("XDG_DATA_HOME", dir.c_str(), 1);
    audio::AudioEngine engine(system, queue);
    testing::writeClickEverySecond(dir / "clicks.wav");
    auto app = system.playApplication({sim::SimulatedApplicationConfig::Kind::WavFile, 0, 0, dir / "clicks.wav", {}});
    testing::SecondBar bar(100, 100);
    recording::ScreenRecorder& recorder = engine.screenRecorder();
    recording::test::followRealTime(queue, 300ms);
    for (const auto& w : capture::fetchShareableContent(false, true).windows)
      if (w.windowID == bar.id()) recorder.setSelectedSource(recording::ScreenRecordingSource::window(w));
    const fs::path file = dir / "sync.mp4";
    recorder.runSavePanel = [&](const QString&) {
      return std::optional(QUrl::fromLocalFile(QString::fromStdString(file.string())));
    };
    recorder.startRecording();
    const auto half = std::chrono::milliseconds(seconds * 500);
    recording::test::followRealTime(queue, half);
    recorder.pauseRecording();
    recording::test::followRealTime(queue, 1000ms);
    recorder.resumeRecording();
    recording::test::followRealTime(queue, half);
    recorder.stopRecording();
    if (fs::exists(file)) clicks = testing::clickPhases(file);
  }
  lateWakes = 0;
  for (const auto& message : logs->messages())
    if (message.find("output unit woke") != std::string::npos) ++lateWakes;
  log::setSink(nullptr);
  return clicks;
}

void BM_SoundOnPicture(benchmark::State& state) {
  const bool saturated = state.range(0) == 1;
  const int seconds = std::getenv("PELORIN_SYNC_SECONDS") ? std::atoi(std::getenv("PELORIN_SYNC_SECONDS")) : 12;
  if (saturated && std::system("command -v stress-ng >/dev/null 2>&1") != 0) {
    state.SkipWithError("stress-ng is not installed (scripts/deps/bench.txt)");
    return;
  }
  double moved = 0;
  int clicks = 0, lateWakes = 0;
  for (auto _ : state) {
    const pid_t stress = saturated ? startStress(3 * int(std::thread::hardware_concurrency()), seconds + 10) : -1;
    const std::vector<testing::ClickPhase> phases = take(seconds, lateWakes);
    stopStress(stress);
    std::vector<double> all;
    for (const auto& c : phases)
      if (c.fileSeconds > 0.5) all.push_back(c.phaseMs);
    const double median = testing::medianPhase(all);
    for (double p : all) moved = std::max(moved, std::abs(testing::phaseDifference(p, median)));
    clicks = int(all.size());
  }
  if (!saturated) idleMoved = moved;
  double load[1] = {0};
  getloadavg(load, 1);
  state.counters["moved_ms"] = moved;
  state.counters["moved_ratio_to_idle"] = idleMoved > 0 ? moved / idleMoved : 0;
  state.counters["clicks"] = clicks;
  state.counters["renderer_late_wakes"] = lateWakes;
  state.counters["load"] = load[0];
}
BENCHMARK(BM_SoundOnPicture)->ArgName("saturated")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
