// The program at rest: the real `pelorin` with its status item and nothing
// playing, on the simulated machine (the built driver installed, speakers and
// a microphone, no application), beside a bare Qt program that shows one tray
// item and waits (bench/support/BareTrayItem.cpp), both started in the same
// run and measured over the same seconds.
//
// BM_IdleCpu/0 runs both without a display, BM_IdleCpu/1 on the X server of
// DISPLAY with a status-notifier watcher on a private session bus (a tray).
// Counters: "cpu_share" and "baseline_share" are CPU-seconds per wall-second
// (0.005 is half a per cent of one core) over PELORIN_IDLE_BENCH_SECONDS
// (20 unless set) after the programs have settled; "excess" is the first less
// the second. "main_thread_share" is the program's main thread alone (its
// timers, models and views); the rest of the program's share is mostly the
// audio device's I/O thread, which runs whether or not anything plays.
//
// BM_StartToStatusItem: from starting the process to its item registering
// with the tray, for the program and for the bare tray item, alternated over
// PELORIN_IDLE_BENCH_ROUNDS rounds (3 unless set); medians in seconds and
// "x_bare", the program's time as a multiple of the bare item's.
//
// BM_IdleCpu also prints to stderr, for the program and the bare item, each
// thread that ran during the count: its share of a core and its wakes per
// second (context switches), so that what still wakes is named.
//
// "device_wake_share" is a thread of the bench that only wakes at the audio
// device's period (512 frames at 48 kHz, the machine's speakers) and sleeps
// again: what any program pays on this machine for a device I/O thread, which
// runs whether or not anything plays. "beyond_device_wake" is the program's
// share (its threads' time on a processor, finer than "cpu_share") less that
// and less the bare item's: what the program itself adds while idle.
//
// "load1" is the machine's one-minute load average when the case ended.
// PELORIN_IDLE_BENCH_PROGRAM names another build of the program to measure
// (an older one, say) instead of this build's, and PELORIN_IDLE_BENCH_DRIVER
// another build of the driver bundle to install on the simulated machine.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/ProcessCpu.h"
#include "support/TestStatusNotifierWatcher.h"
#include "support/UnlockedKeyringMain.h"
#include "platform/support/PrivateSessionBusMain.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using pelorin::bench::cpuSeconds;
using pelorin::bench::loadAverage;

pelorin::testing::TestStatusNotifierWatcher* watcher = nullptr;

int setting(const char* name, int fallback) {
  const char* value = std::getenv(name);
  const int parsed = value ? std::atoi(value) : 0;
  return parsed > 0 ? parsed : fallback;
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Every thread of a process: its id, name, nanoseconds on a processor
// (schedstat: finer than the clock ticks of stat) and context switches so
// far (each one a wake, or a preemption).
struct ThreadSample {
  std::string name;
  double cpuNs = 0;
  double switches = 0;
};

std::map<long, ThreadSample> threadSamples(qint64 pid) {
  std::map<long, ThreadSample> samples;
  std::error_code error;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    ThreadSample sample;
    std::ifstream comm(task.path() / "comm");
    std::getline(comm, sample.name);
    std::ifstream(task.path() / "schedstat") >> sample.cpuNs;
    std::ifstream status(task.path() / "status");
    for (std::string line; std::getline(status, line);)
      if (line.find("ctxt_switches:") != std::string::npos) sample.switches += std::stod(line.substr(line.find(':') + 1));
    samples[std::stol(task.path().filename().string())] = sample;
  }
  return samples;
}

// Nanoseconds on a processor between two samples of one process, over the
// threads in both and those started in between.
double cpuNsBetween(const std::map<long, ThreadSample>& before, const std::map<long, ThreadSample>& after) {
  double total = 0;
  for (const auto& [tid, end] : after) {
    const auto start = before.find(tid);
    total += end.cpuNs - (start == before.end() ? 0 : start->second.cpuNs);
  }
  return total;
}

// The bench's own thread that wakes as an audio device's I/O thread does and
// does nothing else, on an absolute schedule like the device's clock.
class DevicePeriodWaker {
 public:
  static constexpr long kPeriodNs = 512L * 1'000'000'000L / 48000;

  DevicePeriodWaker() : thread_([this] { run(); }) {
    while (tid_.load() == 0) std::this_thread::yield();
  }
  ~DevicePeriodWaker() {
    stop_ = true;
    thread_.join();
  }
  ThreadSample sample() const {
    return threadSamples(::getpid())[tid_.load()];
  }

 private:
  void run() {
    tid_ = static_cast<long>(::syscall(SYS_gettid));
    timespec due{};
    ::clock_gettime(CLOCK_MONOTONIC, &due);
    while (!stop_) {
      due.tv_nsec += kPeriodNs;
      if (due.tv_nsec >= 1'000'000'000L) {
        due.tv_nsec -= 1'000'000'000L;
        ++due.tv_sec;
      }
      ::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr);
    }
  }

  std::atomic<long> tid_{0};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// One line per thread that ran during the count: share of a core and wakes
// per second, busiest first, to stderr beside the counters.
void reportThreads(const char* who, const std::map<long, ThreadSample>& before,
                   const std::map<long, ThreadSample>& after, double wall) {
  struct Row {
    long tid;
    std::string name;
    double share, wakes;
  };
  std::vector<Row> rows;
  for (const auto& [tid, end] : after) {
    const auto start = before.find(tid);
    if (start == before.end()) continue;
    rows.push_back({tid, end.name, (end.cpuNs - start->second.cpuNs) / 1e9 / wall,
                    (end.switches - start->second.switches) / wall});
  }
  std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.share > b.share; });
  if (std::none_of(rows.begin(), rows.end(), [](const Row& row) { return row.share > 0 || row.wakes > 0; }))
    std::fprintf(stderr, "  %s: no thread ran\n", who);
  for (const Row& row : rows)
    if (row.share > 0 || row.wakes > 0)
      std::fprintf(stderr, "  %s thread %-16s %6.3f %% of a core, %6.1f wakes/s\n", who, row.name.c_str(),
                   100 * row.share, row.wakes);
}

// Turns the event loop (the watcher lives on a thread of its own) until
// `done` or the deadline.
template <typename Pred>
bool waitFor(Pred done, std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() > deadline) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Waits in the event loop (which still reads the programs' output) without
// turning it every millisecond: the bench's own wakes stay off the
// processors the programs are measured on.
void pause(std::chrono::milliseconds span) {
  QEventLoop loop;
  QTimer::singleShot(span, &loop, &QEventLoop::quit);
  loop.exec();
}

// A user's machine in a scratch folder: the installed driver, speakers that
// discard what they are given, a silent microphone, no application playing,
// onboarding finished.
class Machine {
 public:
  Machine() {
    root_ = fs::temp_directory_path() / ("pelorin-idle-bench-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    for (const char* folder : {"home", "config/Pelorin", "data", "run", "rings"}) fs::create_directories(root_ / folder);
    fs::permissions(root_ / "run", fs::perms::owner_all);
    const fs::path hal = root_ / "data" / "Pelorin" / "system" / "Library" / "Audio" / "Plug-Ins" / "HAL";
    fs::create_directories(hal);
    const char* driver = std::getenv("PELORIN_IDLE_BENCH_DRIVER");
    fs::copy(driver && *driver ? driver : PELORIN_DRIVER_BUNDLE_DIR, hal / "PelorinDriver.driver",
             fs::copy_options::recursive);
    std::ofstream(root_ / "machine.json") << R"({
  "devices": [
    {"name": "Built-in Speakers", "uid": "BuiltInSpeakers", "output": 2, "transport": "bltn",
     "sampleRate": 48000, "bufferFrameSize": 512, "sink": {"type": "null"}},
    {"name": "Built-in Microphone", "uid": "BuiltInMicrophone", "input": 1, "source": {"type": "silence"}}
  ],
  "defaultOutput": "BuiltInSpeakers", "defaultInput": "BuiltInMicrophone"
})";
    std::ofstream(root_ / "config" / "Pelorin" / "com.brennick.pelorin.json") << R"({"onboardingCompleted": true})";
  }
  ~Machine() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  QProcessEnvironment environment(bool display) const {
    QProcessEnvironment env;
    for (const char* name : {"PATH", "LANG"})
      if (qEnvironmentVariableIsSet(name)) env.insert(name, qEnvironmentVariable(name));
    env.insert("HOME", path("home"));
    env.insert("XDG_CONFIG_HOME", path("config"));
    env.insert("XDG_DATA_HOME", path("data"));
    env.insert("XDG_RUNTIME_DIR", path("run"));
    env.insert("PELORIN_RING_DIR", path("rings"));
    env.insert("PELORIN_AUDIO_CONFIG", path("machine.json"));
    env.insert("LV2_PATH", path("no-plugins"));
    if (display) {
      env.insert("DISPLAY", qEnvironmentVariable("DISPLAY"));
      env.insert("QT_QPA_PLATFORM", "xcb");
      env.insert("DBUS_SESSION_BUS_ADDRESS", qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"));
    } else {
      env.insert("QT_QPA_PLATFORM", "offscreen");
      env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/pelorin-no-bus");
    }
    return env;
  }

 private:
  QString path(const char* name) const { return QString::fromStdString((root_ / name).string()); }
  fs::path root_;
};

// One started program, ended (interrupt, then kill) when it goes.
class Program {
 public:
  Program(const char* file, const QProcessEnvironment& env) {
    process_.setProcessEnvironment(env);
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.start(QString::fromUtf8(file), {});
    process_.waitForStarted(10000);
  }
  ~Program() {
    if (process_.state() == QProcess::NotRunning) return;
    ::kill(static_cast<pid_t>(process_.processId()), SIGINT);
    if (!process_.waitForFinished(30000)) {
      process_.kill();
      process_.waitForFinished(10000);
    }
  }
  bool running() const { return process_.state() == QProcess::Running; }
  qint64 pid() const { return process_.processId(); }
  bool said(const std::string& line) {
    output_ += process_.readAll().toStdString();
    return output_.find(line) != std::string::npos;
  }
  const std::string& output() {
    output_ += process_.readAll().toStdString();
    return output_;
  }

 private:
  QProcess process_;
  std::string output_;
};

const char* programFile() {
  const char* other = std::getenv("PELORIN_IDLE_BENCH_PROGRAM");
  return other && *other ? other : PELORIN_PROGRAM;
}

int registeredItems() { return watcher ? static_cast<int>(watcher->items().size()) : 0; }

// Starts the program and waits until it is up: its item registered with the
// tray, or without a display its engine running. The seconds that took, or
// -1 when it never got there.
double startAndWait(std::unique_ptr<Program>& program, const char* file, const QProcessEnvironment& env,
                    bool display, const std::string& readyLine) {
  const int before = registeredItems();
  const auto start = Clock::now();
  program = std::make_unique<Program>(file, env);
  const bool up = waitFor(
      [&] { return !program->running() || (display ? registeredItems() > before : program->said(readyLine)); },
      std::chrono::seconds(90));
  const double took = seconds(Clock::now() - start);
  return up && program->running() ? took : -1;
}

void BM_IdleCpu(benchmark::State& state) {
  const bool display = state.range(0) != 0;
  if (display && (!watcher || qEnvironmentVariableIsEmpty("DISPLAY"))) {
    state.SkipWithError("no display and tray");
    return;
  }
  const auto window = std::chrono::seconds(setting("PELORIN_IDLE_BENCH_SECONDS", 20));
  Machine machine;
  for (auto _ : state) {
    std::unique_ptr<Program> bare, program;
    if (startAndWait(bare, BARE_TRAY_ITEM, machine.environment(display), display, "baseline: waiting") < 0) {
      state.SkipWithError(("the bare tray item did not start: " + bare->output()).c_str());
      return;
    }
    if (startAndWait(program, programFile(), machine.environment(display), display,
                     "Audio engine started") < 0) {
      state.SkipWithError(("pelorin did not start: " + program->output()).c_str());
      return;
    }
    DevicePeriodWaker waker;
    // Start-up work (views, first polls) is over before the count begins.
    pause(std::chrono::seconds(3));
    const double program0 = cpuSeconds(program->pid()), bare0 = cpuSeconds(bare->pid());
    const double main0 = cpuSeconds(program->pid(), program->pid());
    const auto threads0 = threadSamples(program->pid()), bareThreads0 = threadSamples(bare->pid());
    const ThreadSample waker0 = waker.sample();
    const auto from = Clock::now();
    pause(window);
    const double program1 = cpuSeconds(program->pid()), bare1 = cpuSeconds(bare->pid());
    const double main1 = cpuSeconds(program->pid(), program->pid());
    const double wall = seconds(Clock::now() - from);
    const auto threads1 = threadSamples(program->pid()), bareThreads1 = threadSamples(bare->pid());
    const ThreadSample waker1 = waker.sample();
    if (program1 < 0 || bare1 < 0) {
      state.SkipWithError("a program ended during the count");
      return;
    }
    state.counters["cpu_share"] = (program1 - program0) / wall;
    state.counters["baseline_share"] = (bare1 - bare0) / wall;
    state.counters["excess"] = ((program1 - program0) - (bare1 - bare0)) / wall;
    state.counters["main_thread_share"] = (main1 - main0) / wall;
    const double wakerShare = (waker1.cpuNs - waker0.cpuNs) / 1e9 / wall;
    state.counters["device_wake_share"] = wakerShare;
    state.counters["beyond_device_wake"] =
        (cpuNsBetween(threads0, threads1) - cpuNsBetween(bareThreads0, bareThreads1)) / 1e9 / wall - wakerShare;
    std::fprintf(stderr, "%s, load %.2f:\n", display ? "with a display" : "without a display", loadAverage());
    reportThreads("pelorin", threads0, threads1, wall);
    reportThreads("bare", bareThreads0, bareThreads1, wall);
    std::fprintf(stderr, "  device-period waker %6.3f %% of a core, %6.1f wakes/s\n", 100 * wakerShare,
                 (waker1.switches - waker0.switches) / wall);
  }
  state.counters["load1"] = loadAverage();
}
BENCHMARK(BM_IdleCpu)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

void BM_StartToStatusItem(benchmark::State& state) {
  if (!watcher || qEnvironmentVariableIsEmpty("DISPLAY")) {
    state.SkipWithError("no display and tray");
    return;
  }
  const int rounds = setting("PELORIN_IDLE_BENCH_ROUNDS", 3);
  Machine machine;
  std::vector<double> programTimes, bareTimes;
  for (auto _ : state) {
    for (int round = 0; round < rounds; ++round) {
      std::unique_ptr<Program> bare, program;
      const double bareTime = startAndWait(bare, BARE_TRAY_ITEM, machine.environment(true), true, {});
      bare.reset();
      const double programTime = startAndWait(program, programFile(), machine.environment(true), true, {});
      if (bareTime < 0 || programTime < 0) {
        state.SkipWithError(("no status item: " + (program ? program->output() : std::string())).c_str());
        return;
      }
      program.reset();
      bareTimes.push_back(bareTime);
      programTimes.push_back(programTime);
    }
  }
  state.counters["status_item_s"] = median(programTimes);
  state.counters["bare_item_s"] = median(bareTimes);
  state.counters["x_bare"] = median(programTimes) / median(bareTimes);
  state.counters["load1"] = loadAverage();
}
BENCHMARK(BM_StartToStatusItem)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  // The tray cases need a session bus of their own (with a keyring, as a
  // desktop has) and a status-notifier watcher on it.
  const bool display = !qEnvironmentVariableIsEmpty("DISPLAY");
  if (display && !pelorin::testing::onPrivateSessionBus(argc, argv)) return 1;
  QCoreApplication app(argc, argv);
  const fs::path keyring = fs::temp_directory_path() / ("pelorin-idle-bench-keyring-" + std::to_string(::getpid()));
  if (display) {
    if (!pelorin::testing::startUnlockedKeyring(keyring)) return 1;
    watcher = new pelorin::testing::TestStatusNotifierWatcher;
    if (!watcher->registerOnBus()) return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The watcher stays: its thread ends with the process.
  std::error_code ignored;
  fs::remove_all(keyring, ignored);
  return 0;
}
