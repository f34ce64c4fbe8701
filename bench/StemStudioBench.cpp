// The Stem Studio as the program runs it, three runs of one song in a row
// (3 minutes, stereo 44.1 kHz float WAV; PELORIN_BENCH_SONG_SECONDS changes
// the length), with the real engine and the stand-in gain model:
//
// - the time from import to ready, as a fraction of the song's duration,
//   and the part of it the engine's job takes (import to the job's end);
// - the process's resident memory after each run against one song's
//   decoded stems (six stereo float stems of the song's length): after
//   the third run it should hold one song, not three.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>

#include "AudioSystem.h"
#include "EngineFixture.h"
#include "PaddedModel.h"
#include "StemFiles.h"
#include "StemStudioModel.h"
#include "support/QtBenchmarkMain.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kMiB = 1024.0 * 1024.0;

double residentMiB() {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == "VmRSS:") {
      double kib = 0;
      status >> kib;
      return kib / 1024.0;
    }
    status.ignore(1 << 20, '\n');
  }
  return 0;
}

void BM_StemStudioThreeRuns(benchmark::State& state) {
  const char* setting = std::getenv("PELORIN_BENCH_SONG_SECONDS");
  const int seconds = setting ? std::atoi(setting) : 180;
  pelorin::stems::testing::EngineFixture engine;
  engine.realEngine(VELTRUM_EXECUTABLE);
  pelorin::stems::testing::placePaddedModel(VELTRUM_SEPARATION_MODEL_SCRIPT);
  const auto song = engine.scratch() / "song.wav";
  pelorin::stems::testing::writeStem(song, static_cast<std::int64_t>(seconds) * 44100, [](int c, std::int64_t i) {
    return static_cast<float>(0.2 * std::sin(2 * M_PI * (220.0 + 110.0 * c) * static_cast<double>(i) / 44100.0));
  });
  const double stemsMiB = 6.0 * seconds * 44100 * 2 * 4 / kMiB;

  for (auto _ : state) {
    pelorin::sim::ManualAudioClock clock;
    pelorin::sim::AudioSystem::Options options;
    options.clock = &clock;
    pelorin::sim::AudioSystem system(options);
    pelorin::stems::ModelManager models(QUrl("http://127.0.0.1:9/models/Demucs6s.onnx"));
    pelorin::stems::StemStudioModel studio(models, &system, clock);
    const double before = residentMiB();
    double readySeconds = 0, jobSeconds = 0, rss = 0, firstRss = 0;
    for (int run = 0; run < 3; ++run) {
      QEventLoop loop;
      const auto start = Clock::now();
      auto jobEnd = start;
      QObject::connect(&studio, &pelorin::stems::StemStudioModel::processFinished, &loop, &QEventLoop::quit);
      QObject::connect(&studio, &pelorin::stems::StemStudioModel::analysisChanged, &loop,
                       [&jobEnd] { jobEnd = Clock::now(); });
      studio.process(song);
      loop.exec();
      if (studio.phase().kind != pelorin::stems::StemStudioModel::Phase::Kind::ready) {
        state.SkipWithError(studio.phase().message.toStdString().c_str());
        return;
      }
      readySeconds = std::chrono::duration<double>(Clock::now() - start).count();
      jobSeconds = std::chrono::duration<double>(jobEnd - start).count();
      rss = residentMiB();
      if (run == 0) firstRss = rss;
    }
    state.counters["import_to_ready_s"] = readySeconds;
    state.counters["ready_per_song_second"] = readySeconds / seconds;
    state.counters["job_share_of_ready"] = jobSeconds / readySeconds;
    state.counters["rss_before_MiB"] = before;
    state.counters["rss_after_3_runs_MiB"] = rss;
    state.counters["growth_run1_to_3_per_song_stems"] = (rss - firstRss) / stemsMiB;
    state.counters["held_after_3_runs_per_song_stems"] = (rss - before) / stemsMiB;
  }
}
BENCHMARK(BM_StemStudioThreeRuns)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) { return pelorin::bench::runBenchmarksInQtApplication(argc, argv); }
