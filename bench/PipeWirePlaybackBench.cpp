// Applications playing through the real `pelorin` on a PipeWire server: the
// latency they get and what the program costs while they play. Run inside
// tests/support/with-pipewire (a private server, WirePlumber and the test
// machine's null sinks); started any other way the bench starts itself
// there, so it never touches the user's own audio session. One `pelorin`
// (the built driver installed, no display, onboarding done) serves both
// benchmarks; it is the server's default output, as on a desktop.
//
// BM_ClickLatency: clicks (1 ms pulses, PELORIN_PW_BENCH_CLICKS of them, 20
// unless set, 0.3 s apart) played with pw-play, once to the default output
// (application -> Pelorin's virtual sink -> ring -> engine -> the speakers)
// and once straight to the speakers' node (Pelorin not in the path), in the
// same run. While the direct clicks play, another application plays silence
// through Pelorin: the graph then runs as it does for the clicks through
// Pelorin (its sink running, at the shorter period that sink asks for), and
// the two paths differ in Pelorin's part alone. A capture stream of the bench's own at the application's node
// and one at the speakers' monitor stamp each click on the graph's clock
// (bench/support/ClickListener.h); a click's latency is the second stamp
// less the first, so the application's own buffering and start-up do not
// count. Counters: direct_ms and through_ms (medians), added_ms (their
// difference), the same in device periods (direct_periods, through_periods,
// added_periods: the graph's quantum at its rate, period_ms), goal_ms (the
// direct path + two device periods + the ring's 2048-frame cushion at the
// virtual device's rate), headroom_ms (goal_ms less through_ms; negative:
// over the goal), clicks (the fewer heard at both ends on one path),
// lost_direct and lost_through (clicks heard at the application but not at
// the speakers within 0.25 s: the first are the machine's, the second
// beyond them Pelorin's) and load1.
//
// BM_CpuWhileOnePlays: one application (pw-play, a 440 Hz tone) plays
// through Pelorin; once its sound is at the speakers, the program's process
// CPU time (user + system, /proc) over PELORIN_PW_BENCH_SECONDS (20 unless
// set) beside the private pipewire daemon's over the same window. Counters:
// pelorin_cpu_share and server_cpu_share (CPU-seconds per wall-second:
// 0.01 is one per cent of one core), x_server (the first over the second)
// and load1.
//
// The program's log and the server's are kept when PELORIN_TEST_PIPEWIRE_KEEP
// is set (with-pipewire's scratch folder; the bench's files in its "bench").
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/ClickListener.h"
#include "support/PrivateAudioServer.h"
#include "support/ProcessCpu.h"

namespace {

namespace fs = std::filesystem;
using pelorin::bench::ClickListener;
using pelorin::testing::Background;
using pelorin::testing::waitUntil;

constexpr double kRate = 48000.0;
constexpr double kCushionFrames = 2048;
constexpr double kLeadInSeconds = 1.5;   // the listener at the application links meanwhile
constexpr double kClickSpacing = 0.3;
constexpr double kLatestClick = 0.25;    // later than this a click counts as lost
constexpr const char* kSpeakers = "speakers_builtin";
constexpr const char* kVirtualSink = "PelorinDevice_UID";
constexpr const char* kApplication = "pelorin-bench-application";
constexpr const char* kCompanion = "pelorin-bench-silence";

// A positive whole number from the environment, at most `most`.
int setting(const char* name, int fallback, int most) {
  const char* value = std::getenv(name);
  const int parsed = value ? std::atoi(value) : 0;
  return std::min(parsed > 0 ? parsed : fallback, most);
}

void pauseFor(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

fs::path scratch() {
  const char* dir = std::getenv("PELORIN_TEST_PIPEWIRE_DIR");
  const fs::path path = fs::path(dir ? dir : fs::temp_directory_path().c_str()) / "bench";
  fs::create_directories(path);
  return path;
}

void writeWav(const fs::path& path, const std::vector<float>& interleaved) {
  SF_INFO info{};
  info.samplerate = static_cast<int>(kRate);
  info.channels = 2;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  if (SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info)) {
    sf_writef_float(file, interleaved.data(), static_cast<sf_count_t>(interleaved.size() / 2));
    sf_close(file);
  }
}

// Silence for the lead-in, then `count` 1 ms pulses at 0.5, kClickSpacing
// apart, and a last spacing of silence.
fs::path clickFile(int count) {
  const auto frames = static_cast<std::size_t>((kLeadInSeconds + (count + 1) * kClickSpacing) * kRate);
  std::vector<float> samples(2 * frames, 0.0f);
  for (int click = 0; click < count; ++click) {
    const auto first = static_cast<std::size_t>((kLeadInSeconds + click * kClickSpacing) * kRate);
    std::fill_n(samples.begin() + static_cast<std::ptrdiff_t>(2 * first), 2 * 48, 0.5f);
  }
  const fs::path path = scratch() / ("clicks-" + std::to_string(count) + ".wav");
  writeWav(path, samples);
  return path;
}

// `seconds` of a 440 Hz tone at `amplitude` (0: silence).
fs::path toneFile(double seconds, double amplitude) {
  std::vector<float> samples;
  for (std::size_t i = 0; i < static_cast<std::size_t>(seconds * kRate); ++i) {
    const auto s = static_cast<float>(amplitude * std::sin(2 * M_PI * 440.0 * static_cast<double>(i) / kRate));
    samples.insert(samples.end(), {s, s});
  }
  const fs::path path = scratch() / (amplitude > 0 ? "tone.wav" : "silence.wav");
  writeWav(path, samples);
  return path;
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The real program as a desktop user starts it without a display, on the
// server of XDG_RUNTIME_DIR, with a home of its own in the scratch folder.
class Program {
 public:
  Program() : root_(scratch() / "pelorin") {
    for (const char* folder : {"home", "config/Pelorin", "rings"}) fs::create_directories(root_ / folder);
    const fs::path hal = root_ / "data" / "Pelorin" / "system" / "Library" / "Audio" / "Plug-Ins" / "HAL";
    fs::create_directories(hal);
    fs::copy(PELORIN_DRIVER_BUNDLE_DIR, hal / "PelorinDriver.driver",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    std::ofstream(root_ / "config" / "Pelorin" / "com.brennick.pelorin.json") << R"({"onboardingCompleted": true})";
    process_ = std::make_unique<Background>(std::vector<std::string>{
        "env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "PELORIN_AUDIO_CONFIG",
        "PELORIN_AUDIO_SYSTEM=pipewire", "HOME=" + (root_ / "home").string(),
        "XDG_CONFIG_HOME=" + (root_ / "config").string(), "XDG_DATA_HOME=" + (root_ / "data").string(),
        "PELORIN_RING_DIR=" + (root_ / "rings").string(), "QT_QPA_PLATFORM=offscreen",
        "LV2_PATH=" + (root_ / "none").string(), "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent", "sh", "-c",
        "exec \"$0\" >>" + (root_ / "pelorin.log").string() + " 2>&1", PELORIN_PROGRAM});
    // Up: its engine runs and it is the server's default output.
    ready_ = waitUntil([&] { return log().find("Audio engine started") != std::string::npos; }, 60.0) &&
             waitUntil([] { return pelorin::testing::defaultMetadata("default.audio.sink") == kVirtualSink; }, 20.0) &&
             process_->running();
  }

  bool ready() { return ready_ && process_->running(); }
  pid_t pid() const { return process_->pid(); }
  std::string log() const {
    std::ifstream file(root_ / "pelorin.log");
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  }
  // The last lines of the log, for an error message.
  std::string logTail() const {
    const std::string all = log();
    return all.substr(all.size() > 1500 ? all.size() - 1500 : 0);
  }

 private:
  fs::path root_;
  std::unique_ptr<Background> process_;
  bool ready_ = false;
};

Program& program() {
  static Program started;
  return started;
}

// The rate of the virtual device's sink node (its negotiated format).
double virtualRate() {
  const auto format = pelorin::testing::nodeParams(kVirtualSink, "Format");
  if (format.is_array() && !format.empty() && format[0].is_object() && format[0].contains("rate") &&
      format[0]["rate"].is_number())
    return format[0]["rate"].get<double>();
  return kRate;
}

// The pipewire daemon of with-pipewire (its id kept in the scratch folder).
pid_t serverPid() {
  const char* dir = std::getenv("PELORIN_TEST_PIPEWIRE_DIR");
  if (!dir) return -1;
  pid_t pid = -1;
  std::ifstream(fs::path(dir) / "pipewire.pid") >> pid;
  std::string name;
  std::ifstream("/proc/" + std::to_string(pid) + "/comm") >> name;
  return name == "pipewire" ? pid : -1;
}

// Whether the node named `from` plays into the node named `to`.
bool linked(const std::string& from, const std::string& to) {
  const std::string fromId = pelorin::testing::nodeId(from), toId = pelorin::testing::nodeId(to);
  for (const auto& object : pelorin::testing::serverObjects()) {
    if (!object.is_object() || object.value("type", "") != "PipeWire:Interface:Link") continue;
    const auto info = object.value("info", pelorin::testing::Json());
    if (info.is_object() && info.value("output-node-id", pelorin::testing::Json(0)).dump() == fromId &&
        info.value("input-node-id", pelorin::testing::Json(0)).dump() == toId)
      return true;
  }
  return false;
}

struct PathLatency {
  std::vector<double> ms;        // one per click heard at both ends
  std::vector<double> periodMs;  // the graph's quantum at its rate, at each
  int played = 0;                // clicks heard at the application
  std::string error;
};

// Plays the clicks with pw-play (to `target`, or else to the default
// output, which must be Pelorin's sink) and returns each click's time from
// the application's node to the speakers.
PathLatency clickLatencies(ClickListener& speakers, const fs::path& clicks, int count, const std::string& target) {
  PathLatency result;
  std::vector<std::string> argv{"pw-play", "-P", std::string("{ node.name = \"") + kApplication + "\" }"};
  if (!target.empty()) argv.push_back("--target=" + target);
  argv.push_back(clicks.string());
  Background application(argv);
  const std::string sink = target.empty() ? kVirtualSink : target;
  if (!waitUntil([&] { return linked(kApplication, sink); }, 10.0)) {
    result.error = "pw-play was not linked to " + sink;
    return result;
  }
  ClickListener atApplication({.target = kApplication});
  if (!waitUntil([&] { return atApplication.cycles() > 0; }, 10.0)) {
    result.error = "the listener at the application was not linked";
    return result;
  }
  const double length = kLeadInSeconds + (count + 1) * kClickSpacing;
  waitUntil([&] { return !application.running(); }, length + 15.0);
  pauseFor(kLatestClick);  // the last click on its way to the speakers

  const auto sent = atApplication.clicks();
  const auto heard = speakers.clicks();
  result.played = static_cast<int>(sent.size());
  const auto latest = static_cast<std::int64_t>(kLatestClick * 1e9);
  for (const auto& click : sent) {
    const auto first = std::lower_bound(heard.begin(), heard.end(), click.at,
                                        [](const ClickListener::Click& c, std::int64_t at) { return c.at < at; });
    if (first == heard.end() || first->at - click.at >= latest) continue;
    result.ms.push_back(static_cast<double>(first->at - click.at) / 1e6);
    const double rate = first->rate > 0 ? first->rate : kRate;
    result.periodMs.push_back(first->quantum * 1000.0 / rate);
  }
  if (result.played == 0)
    result.error = "the listener at the application heard no click";
  else if (result.ms.empty())
    result.error = "no click reached the speakers within " + std::to_string(std::lround(kLatestClick * 1000)) + " ms";
  return result;
}

void BM_ClickLatency(benchmark::State& state) {
  const int count = setting("PELORIN_PW_BENCH_CLICKS", 20, 200);
  for (auto _ : state) {
    Program& pelorin = program();
    if (!pelorin.ready()) {
      state.SkipWithError(("pelorin did not start on the server: " + pelorin.logTail()).c_str());
      return;
    }
    const fs::path clicks = clickFile(count);
    ClickListener speakers({.target = kSpeakers, .monitor = true});
    if (!waitUntil([&] { return speakers.cycles() > 0; }, 10.0)) {
      state.SkipWithError("the listener at the speakers' monitor was not linked");
      return;
    }
    PathLatency direct;
    {
      // An application playing silence through Pelorin meanwhile: the graph
      // runs as it does for the clicks through Pelorin (its sink running, the
      // quantum it asks for), so that the two paths differ in Pelorin alone.
      Background silent({"pw-play", "-P", std::string("{ node.name = \"") + kCompanion + "\" }",
                         toneFile(kLeadInSeconds + (count + 1) * kClickSpacing + 15.0, 0.0).string()});
      if (!waitUntil([] { return pelorin::testing::nodeProps(kCompanion).is_object(); }, 10.0)) {
        state.SkipWithError("the application playing silence through Pelorin did not start");
        return;
      }
      direct = clickLatencies(speakers, clicks, count, kSpeakers);
    }
    const PathLatency through = clickLatencies(speakers, clicks, count, "");
    for (const auto& [path, result] : {std::pair<const char*, const PathLatency*>{"straight to the speakers", &direct},
                                       {"through Pelorin", &through}})
      if (!result->error.empty()) {
        state.SkipWithError((std::string(path) + ": " + result->error + "\n" + pelorin.logTail()).c_str());
        return;
      }
    const double periodMs = median(through.periodMs);
    const double cushionMs = kCushionFrames * 1000.0 / virtualRate();
    const double directMs = median(direct.ms), throughMs = median(through.ms);
    const double goalMs = directMs + 2 * periodMs + cushionMs;
    state.SetIterationTime(throughMs / 1000.0);
    state.counters["direct_ms"] = directMs;
    state.counters["through_ms"] = throughMs;
    state.counters["added_ms"] = throughMs - directMs;
    state.counters["period_ms"] = periodMs;
    if (periodMs > 0) {
      state.counters["direct_periods"] = directMs / periodMs;
      state.counters["through_periods"] = throughMs / periodMs;
      state.counters["added_periods"] = (throughMs - directMs) / periodMs;
    }
    state.counters["goal_ms"] = goalMs;
    state.counters["headroom_ms"] = goalMs - throughMs;
    state.counters["clicks"] = static_cast<double>(std::min(direct.ms.size(), through.ms.size()));
    const int lostDirect = direct.played - static_cast<int>(direct.ms.size());
    const int lostThrough = through.played - static_cast<int>(through.ms.size());
    state.counters["lost_direct"] = lostDirect;
    state.counters["lost_through"] = lostThrough;
    state.counters["load1"] = pelorin::bench::loadAverage();
    const auto [lowest, highest] = std::minmax_element(through.ms.begin(), through.ms.end());
    std::fprintf(stderr,
                 "device period %.2f ms (straight to the speakers %.2f ms); direct %.2f ms, through Pelorin %.2f ms "
                 "(%.2f to %.2f), goal %.2f ms: %s; clicks lost %d of %d direct, %d of %d through Pelorin\n",
                 periodMs, median(direct.periodMs), directMs, throughMs, *lowest, *highest, goalMs,
                 throughMs <= goalMs ? "within it" : "OVER IT", lostDirect, direct.played, lostThrough, through.played);
  }
}

void BM_CpuWhileOnePlays(benchmark::State& state) {
  const double window = setting("PELORIN_PW_BENCH_SECONDS", 20, 600);
  for (auto _ : state) {
    Program& pelorin = program();
    const pid_t server = serverPid();
    if (!pelorin.ready() || server <= 0) {
      state.SkipWithError(server <= 0 ? "the private pipewire daemon is not known (run inside with-pipewire)"
                                      : ("pelorin did not start on the server: " + pelorin.logTail()).c_str());
      return;
    }
    Background application({"pw-play", toneFile(window + 15.0, 0.2).string()});
    {
      // Its sound at the speakers, then nothing of the bench's own on the
      // server while the time is counted.
      ClickListener speakers({.target = kSpeakers, .monitor = true});
      if (!waitUntil([&] { return speakers.peak() > 0.05f; }, 10.0)) {
        state.SkipWithError(("the application's tone did not reach the speakers: " + pelorin.logTail()).c_str());
        return;
      }
    }
    pauseFor(1.0);
    const double program0 = pelorin::bench::cpuSeconds(pelorin.pid());
    const double server0 = pelorin::bench::cpuSeconds(server);
    const auto from = std::chrono::steady_clock::now();
    pauseFor(window);
    const double program1 = pelorin::bench::cpuSeconds(pelorin.pid());
    const double server1 = pelorin::bench::cpuSeconds(server);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
    if (program0 < 0 || program1 < 0 || server0 < 0 || server1 < 0 || !application.running()) {
      state.SkipWithError("pelorin, the server or the application ended during the count");
      return;
    }
    state.SetIterationTime(wall);
    const double programShare = (program1 - program0) / wall, serverShare = (server1 - server0) / wall;
    state.counters["pelorin_cpu_share"] = programShare;
    state.counters["server_cpu_share"] = serverShare;
    state.counters["x_server"] = serverShare > 0 ? programShare / serverShare : 0.0;
    state.counters["load1"] = pelorin::bench::loadAverage();
  }
}

BENCHMARK(BM_ClickLatency)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CpuWhileOnePlays)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("PELORIN_TEST_PIPEWIRE_DIR")) {
    // Never on the user's own audio session: a private server of its own.
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    std::vector<char*> args{const_cast<char*>(PELORIN_WITH_PIPEWIRE), const_cast<char*>(self.c_str())};
    for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
    args.push_back(nullptr);
    ::execv(PELORIN_WITH_PIPEWIRE, args.data());
    std::perror(PELORIN_WITH_PIPEWIRE);
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
