// Silent gaps in what the speakers play, with the real program on the
// simulated audio system: the default tone (an application playing 440 Hz to
// the virtual device) for PELORIN_DROPOUT_SECONDS (60 unless set; 600 for a
// ten-minute soak), counted from the speakers' first second. Each run gives Pelorin a machine of its
// own (the XDG folders, the ring files and the hardware description in a
// temporary folder, the speakers writing a WAV file there) and counts, in
// that WAV, the runs of silence of 5 ms or more after the first sound. The
// saturated run has stress-ng --cpu at three times the core count beside it;
// the idle run, in the same process, is the baseline.
//
// The peer measured in the same run is the machine itself: a bare thread of
// the benchmark, at the audio threads' real-time priority, paced at the
// device's period and doing nothing else. Its stalls (wakes five or more
// milliseconds late) are what the machine does to any real-time thread; a
// gap the program adds on its own shows as gaps without such stalls.
//
// The program's own audio threads are held back too, and the program's log
// says when. The speakers' clock runs on while their thread is late, so the
// periods it missed are not in the WAV (a cut, not silence): skips (late
// wakes of the speakers' thread that cost at least one period) and
// skipped_ms. The audio server's I/O thread makes up the periods it missed,
// but one that wakes later than the program's jitter cushion lasts has let
// the ring run dry: server_late (its late wakes), server_late_beyond_cushion
// and server_worst_ms. A gap with such a wake in the same run is the
// machine's; a gap without one would be the program's own.
//
// Counters: gaps, gaps_per_10min (gaps scaled to ten minutes of what the
// speakers played), longest_gap_ms, played_s (the seconds the speakers
// wrote), skips, skipped_ms, server_late, server_late_beyond_cushion,
// server_worst_ms, probe_stalls, probe_stalls_per_10min and probe_worst_ms
// (the bare thread's), and load (the one-minute load average at the end of
// the run).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sndfile.h>
#include <spawn.h>
#include <time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/ProcessCpu.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using pelorin::bench::loadAverage;

constexpr double kRate = 48000.0;
constexpr std::size_t kShortestGap = 240;  // 5 ms

double runSeconds() {
  const char* text = std::getenv("PELORIN_DROPOUT_SECONDS");
  const double seconds = text ? std::atof(text) : 0.0;
  return seconds > 0 ? seconds : 60.0;
}

bool onPath(const std::string& program) {
  return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

// Starts `args` with `extraEnvironment` added, its output streams into `log`.
pid_t start(const std::vector<std::string>& args, const std::vector<std::string>& extraEnvironment,
            const fs::path& log) {
  std::vector<std::string> environment(extraEnvironment);
  for (char** e = environ; *e; ++e) environment.emplace_back(*e);  // the first of a name wins
  std::vector<char*> argv, envp;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const auto& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

void stop(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
}

// The machine of one run: the driver installed in the simulated system's
// plug-in folder, onboarding done, speakers writing `root`/speakers.wav.
std::vector<std::string> prepareMachine(const fs::path& root) {
  fs::remove_all(root);
  const fs::path hal = root / "data" / "Pelorin" / "system" / "Library" / "Audio" / "Plug-Ins" / "HAL";
  fs::create_directories(hal);
  fs::create_directories(root / "config" / "Pelorin");
  fs::create_directories(root / "rings");
  fs::copy(PELORIN_DRIVER_BUNDLE, hal / "PelorinDriver.driver", fs::copy_options::recursive);
  std::ofstream(root / "config" / "Pelorin" / "com.brennick.pelorin.json") << R"({"onboardingCompleted": true})";
  std::ofstream(root / "machine.json") << R"({
  "devices": [
    {"name": "Built-in Speakers", "uid": "BuiltInSpeakers", "output": 2, "transport": "bltn",
     "sampleRate": 48000, "bufferFrameSize": 512,
     "sink": {"type": "wav", "path": ")" << (root / "speakers.wav").string() << R"("}}
  ],
  "defaultOutput": "BuiltInSpeakers",
  "applications": [{"play": "tone", "frequency": 440, "amplitude": 0.2}]
})";
  return {"XDG_DATA_HOME=" + (root / "data").string(), "XDG_CONFIG_HOME=" + (root / "config").string(),
          "PELORIN_AUDIO_CONFIG=" + (root / "machine.json").string(), "PELORIN_RING_DIR=" + (root / "rings").string(),
          "QT_QPA_PLATFORM=offscreen"};
}

struct Gaps {
  int count = 0;
  double longestMs = 0;
  double playedSeconds = 0;
};

// Runs of exact silence on the left channel after its first sound; a run
// still going at the end (the program stopping) is not a gap.
Gaps silentGaps(const fs::path& wav) {
  Gaps gaps;
  SF_INFO info{};
  SNDFILE* file = sf_open(wav.c_str(), SFM_READ, &info);
  if (!file || info.channels < 1) {
    if (file) sf_close(file);
    gaps.count = -1;
    return gaps;
  }
  std::vector<float> block(4096 * static_cast<std::size_t>(info.channels));
  bool sounded = false;
  std::size_t run = 0;
  sf_count_t n;
  while ((n = sf_readf_float(file, block.data(), 4096)) > 0) {
    for (sf_count_t i = 0; i < n; ++i) {
      const float left = block[static_cast<std::size_t>(i) * static_cast<std::size_t>(info.channels)];
      if (left == 0.0f) {
        run += sounded;
        continue;
      }
      if (run >= kShortestGap) {
        ++gaps.count;
        gaps.longestMs = std::max(gaps.longestMs, run * 1000.0 / kRate);
      }
      sounded = true;
      run = 0;
    }
  }
  gaps.playedSeconds = static_cast<double>(info.frames) / info.samplerate;
  sf_close(file);
  return gaps;
}

// A bare real-time thread paced at the device's period (512 frames at
// 48 kHz) until stop() is called.
class StallProbe {
 public:
  StallProbe() : thread_([this] { run(); }) {}
  ~StallProbe() { stop(); }
  void stop() {
    stopping_.store(true);
    if (thread_.joinable()) thread_.join();
  }
  int stalls() const { return stalls_; }
  double worstMs() const { return worstNs_ / 1e6; }
  double seconds() const { return seconds_; }

 private:
  static std::int64_t now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
  }
  void run() {
    sched_param param{};
    param.sched_priority = 40;  // as the audio threads ask for
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
    constexpr std::int64_t kPeriod = 10'666'667;
    const std::int64_t start = now();
    std::int64_t due = start + kPeriod;
    while (!stopping_.load(std::memory_order_relaxed)) {
      const timespec at{static_cast<time_t>(due / 1'000'000'000), static_cast<long>(due % 1'000'000'000)};
      clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr);
      const std::int64_t late = now() - due;
      worstNs_ = std::max(worstNs_, late);
      if (late >= 5'000'000) ++stalls_;
      due += kPeriod;
      if (due < now()) due = now() + kPeriod;  // a stall counts once
    }
    seconds_ = static_cast<double>(now() - start) / 1e9;
  }

  std::atomic<bool> stopping_{false};
  int stalls_ = 0;
  std::int64_t worstNs_ = 0;
  double seconds_ = 0;
  std::thread thread_;  // last: starts after the members above exist
};

// What the program's log says of the audio threads' late wakes: the
// speakers' output unit (the periods it skipped) and the audio server's I/O
// thread (how late it woke; beyond the program's 2048-frame cushion the ring
// runs dry, which no reader can hide).
struct LateWakes {
  int speakerSkips = 0;
  double speakerPeriods = 0;
  int serverWakes = 0;
  int serverBeyondCushion = 0;
  double serverWorstMs = 0;
};

LateWakes lateWakes(const fs::path& log) {
  constexpr double kCushionMs = 2048 * 1000.0 / kRate;
  LateWakes late;
  std::ifstream in(log);
  const std::string played = "its device played ";
  const std::string server = "I/O thread woke ";
  for (std::string line; std::getline(in, line);) {
    const bool speakers = line.find("output unit woke") != std::string::npos;
    if (const auto at = line.find(played); speakers && at != std::string::npos) {
      ++late.speakerSkips;
      late.speakerPeriods += std::atof(line.c_str() + at + played.size());
    } else if (const auto at = line.find(server); at != std::string::npos) {
      const double ms = std::atof(line.c_str() + at + server.size());
      ++late.serverWakes;
      late.serverBeyondCushion += ms >= kCushionMs;
      late.serverWorstMs = std::max(late.serverWorstMs, ms);
    }
  }
  return late;
}

void BM_PlayTheTone(benchmark::State& state, bool saturated) {
  const double seconds = runSeconds();
  if (saturated && !onPath("stress-ng")) {
    state.SkipWithError("stress-ng is not installed (scripts/deps/bench.txt)");
    return;
  }
  const fs::path root = fs::temp_directory_path() / ("pelorin-dropout-" + std::to_string(getpid()) +
                                                     (saturated ? "-saturated" : "-idle"));
  for (auto _ : state) {
    const auto environment = prepareMachine(root);
    pid_t stress = -1;
    if (saturated) {
      const unsigned workers = 3 * std::max(1u, std::thread::hardware_concurrency());
      stress = start({"stress-ng", "--cpu", std::to_string(workers), "--timeout",
                      std::to_string(static_cast<int>(seconds) + 60) + "s", "--quiet"},
                     {}, root / "stress.log");
    }
    const pid_t program = start({PELORIN_PROGRAM}, environment, root / "pelorin.log");
    if (program <= 0) {
      stop(stress);
      state.SkipWithError("cannot start the program");
      return;
    }
    // The run's time counts from the first second the speakers wrote: a
    // saturated machine takes a while to start the program.
    const auto startDeadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    std::error_code ec;
    while (std::chrono::steady_clock::now() < startDeadline &&
           !(fs::file_size(root / "speakers.wav", ec) > 48000 * 8 && !ec))
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    StallProbe probe;
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    probe.stop();
    const double load = loadAverage();
    stop(program);
    stop(stress);
    const Gaps gaps = silentGaps(root / "speakers.wav");
    const LateWakes late = lateWakes(root / "pelorin.log");
    state.SetIterationTime(seconds);
    state.counters["gaps"] = gaps.count;
    state.counters["gaps_per_10min"] =
        gaps.playedSeconds > 0 ? std::max(gaps.count, 0) * 600.0 / gaps.playedSeconds : 0.0;
    state.counters["longest_gap_ms"] = gaps.longestMs;
    state.counters["skips"] = late.speakerSkips;
    state.counters["skipped_ms"] = late.speakerPeriods * 512 * 1000.0 / kRate;
    state.counters["server_late"] = late.serverWakes;
    state.counters["server_late_beyond_cushion"] = late.serverBeyondCushion;
    state.counters["server_worst_ms"] = late.serverWorstMs;
    state.counters["probe_stalls"] = probe.stalls();
    state.counters["probe_stalls_per_10min"] = probe.seconds() > 0 ? probe.stalls() * 600.0 / probe.seconds() : 0.0;
    state.counters["probe_worst_ms"] = probe.worstMs();
    state.counters["played_s"] = gaps.playedSeconds;
    state.counters["load"] = load;
    if (gaps.count < 0) state.SkipWithError("the speakers wrote no WAV file (see pelorin.log)");
  }
  if (!std::getenv("PELORIN_DROPOUT_KEEP")) fs::remove_all(root);
}

BENCHMARK_CAPTURE(BM_PlayTheTone, idle, false)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_PlayTheTone, saturated, true)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
