// The engine program as users run it, whole process, on a 4-minute stereo
// 44.1 kHz 16-bit song (sox's pink noise with a pulse on it):
//
// - "separate" with the stand-in gain model: its peak memory against the
//   bound of the six stems' own size plus the input's (+10 %), and its time
//   as a fraction of the audio's duration. The same program's peak on a
//   one-second song, measured in the same run, shows what the process costs
//   before any song is held.
// - "separate" of a 60-minute song against the 4-minute one in the same run:
//   the peak memory must not grow with the song's length (stems streamed to
//   their files), reported as the ratio of the two peaks.
// - "analyze" beside the peers' loudness and statistics passes on the same
//   file in the same run (ffmpeg -af ebur128, sox stats): time as a multiple
//   of each, and peak memory as a multiple of the decoded song's float size.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "EngineFixtures.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kMiB = 1024.0 * 1024.0;
constexpr std::size_t kRate = 44100;

struct Run {
  bool ok = false;
  double seconds = 0;
  double peak_mib = 0;
};

// Runs `args` (a program and its arguments) with its output streams on
// /dev/null; its time and peak resident memory.
Run measure(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const auto start = Clock::now();
  const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) return {};
  int status = 0;
  rusage usage{};
  while (wait4(pid, &status, 0, &usage) < 0) {
  }
  Run run;
  run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  run.peak_mib = static_cast<double>(usage.ru_maxrss) * 1024.0 / kMiB;
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

const pelorin::testing::TemporaryFolder& folder() {
  static pelorin::testing::TemporaryFolder instance;
  return instance;
}

// A stereo 16-bit song of `seconds`, made once.
std::string song(int seconds) {
  const auto path = folder().path() / ("song-" + std::to_string(seconds) + ".wav");
  if (!std::filesystem::exists(path)) {
    measure({"sox", "-n", "-r", std::to_string(kRate), "-c", "2", "-b", "16", path.string(), "synth",
             std::to_string(seconds), "pinknoise", "tremolo", "2", "90", "vol", "0.5"});
  }
  return path.string();
}

std::string program() { return veltrum::testing::veltrum_program().string(); }

void BM_SeparateFourMinutes(benchmark::State& state) {
  const int seconds = static_cast<int>(state.range(0));
  const std::string input = song(seconds), tiny = song(1);
  const std::string gain = veltrum::testing::model("gain.onnx");
  const auto out = folder().path() / "stems";
  const double frames = static_cast<double>(seconds) * kRate;
  // Six stereo stems and the stereo input, in floats.
  const double bound_mib = (6 * 2 + 2) * frames * 4 / kMiB * 1.1;
  Run total;
  Run idle;
  for (auto _ : state) {
    std::filesystem::remove_all(out);
    const Run run = measure({program(), "separate", input, "-o", out.string(), "-m", gain});
    std::filesystem::remove_all(out);
    idle = measure({program(), "separate", tiny, "-o", out.string(), "-m", gain});
    if (!run.ok || !idle.ok) return state.SkipWithError("separate failed");
    total.seconds += run.seconds;
    total.peak_mib = std::max(total.peak_mib, run.peak_mib);
  }
  const double iterations = static_cast<double>(state.iterations());
  state.counters["peak_mib"] = total.peak_mib;
  state.counters["bound_mib"] = bound_mib;
  state.counters["peak_x_bound"] = total.peak_mib / bound_mib;
  state.counters["one_second_song_peak_mib"] = idle.peak_mib;
  // What holding the song adds to the process: the measure the bound is for.
  state.counters["song_data_x_bound"] = (total.peak_mib - idle.peak_mib) / bound_mib;
  state.counters["fraction_of_audio"] = total.seconds / iterations / seconds;
}
BENCHMARK(BM_SeparateFourMinutes)->Arg(240)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_SeparatePeakAgainstLength(benchmark::State& state) {
  const int longer = static_cast<int>(state.range(0)), shorter = 240;
  const std::string long_song = song(longer), short_song = song(shorter);
  const std::string gain = veltrum::testing::model("gain.onnx");
  const auto out = folder().path() / "stems";
  Run long_run, short_run;
  for (auto _ : state) {
    std::filesystem::remove_all(out);
    long_run = measure({program(), "separate", long_song, "-o", out.string(), "-m", gain});
    std::filesystem::remove_all(out);
    short_run = measure({program(), "separate", short_song, "-o", out.string(), "-m", gain});
    std::filesystem::remove_all(out);
    if (!long_run.ok || !short_run.ok) return state.SkipWithError("separate failed");
  }
  state.counters["long_peak_mib"] = long_run.peak_mib;
  state.counters["four_minute_peak_mib"] = short_run.peak_mib;
  state.counters["peak_long_x_four_minutes"] = long_run.peak_mib / short_run.peak_mib;
  state.counters["long_fraction_of_audio"] = long_run.seconds / longer;
}
BENCHMARK(BM_SeparatePeakAgainstLength)->Arg(3600)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_AnalyzeBesidePeers(benchmark::State& state) {
  const int seconds = static_cast<int>(state.range(0));
  const std::string input = song(seconds);
  const double decoded_mib = 2 * static_cast<double>(seconds) * kRate * 4 / kMiB;
  double ours = 0, ffmpeg = 0, sox = 0, peak = 0, ffmpeg_peak = 0;
  for (auto _ : state) {
    const Run analyzed = measure({program(), "analyze", input});
    const Run loudness = measure({"ffmpeg", "-nostats", "-hide_banner", "-i", input, "-af", "ebur128", "-f", "null", "-"});
    const Run stats = measure({"sox", input, "-n", "stats"});
    if (!analyzed.ok || !loudness.ok || !stats.ok) return state.SkipWithError("a run failed");
    ours += analyzed.seconds;
    ffmpeg += loudness.seconds;
    sox += stats.seconds;
    peak = std::max(peak, analyzed.peak_mib);
    ffmpeg_peak = std::max(ffmpeg_peak, loudness.peak_mib);
  }
  const double iterations = static_cast<double>(state.iterations());
  state.counters["seconds"] = ours / iterations;
  state.counters["x_ffmpeg_ebur128"] = ours / ffmpeg;
  state.counters["x_sox_stats"] = ours / sox;
  state.counters["peak_mib"] = peak;
  state.counters["peak_x_decoded_floats"] = peak / decoded_mib;
  state.counters["ffmpeg_peak_mib"] = ffmpeg_peak;
}
BENCHMARK(BM_AnalyzeBesidePeers)->Arg(240)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
