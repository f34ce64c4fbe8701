// Screen recording at 1920 x 1080 and 60 frames a second on a private X
// server showing a moving scene. Capture alone is the baseline of frames
// delivered and CPU time. A take of the live writer (capture, encoding,
// file) is measured beside a peer in the same run, on the same display and
// scene: ffmpeg grabbing the display at 60 frames a second with libx264 at
// the same preset and the same rate control (constant quality under the
// writer's bit rate as a one-second cap). For each: frames kept in the file
// against the frames due (60 a second), the largest gap between kept frames,
// and CPU time per kept frame.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "CaptureStream.h"
#include "MediaDefaults.h"
#include "ShareableContent.h"
#include "VideoExporter.h"
#include "support/CaptureSink.h"
#include "support/MovingScene.h"

extern char** environ;

using namespace pelorin;
namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 1920, kHeight = 1080, kRate = 60;
const char* gProgram = nullptr;

double cpuSeconds(const rusage& usage) {
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double selfCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return cpuSeconds(usage);
}

fs::path scratch(const std::string& name) {
  return fs::temp_directory_path() / ("capture-bench-" + std::to_string(::getpid()) + "-" + name);
}

// Runs a program to its end; its CPU time in seconds, or a negative value
// when it failed. Its output goes to `output` when given.
double runProgram(const std::vector<std::string>& args, std::string* output = nullptr) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int out[2] = {-1, -1};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (output) {
    if (pipe(out) != 0) return -1;
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
  }
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (output) {
    close(out[1]);
    if (spawned == 0) {
      char buffer[65536];
      for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) output->append(buffer, std::size_t(n));
    }
    close(out[0]);
  }
  if (spawned != 0) return -1;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return cpuSeconds(usage);
}

struct Kept {
  long frames = 0;
  double largestGapMs = 0;
};

// The video frames of a file whose times fall in the first `seconds`, and
// the largest step between two of them (read by ffprobe from the packets).
Kept keptFrames(const fs::path& file, int seconds) {
  std::string listing;
  if (runProgram({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "packet=pts_time", "-of",
                  "csv=p=0", file.string()},
                 &listing) < 0)
    return {};
  std::vector<double> times;
  for (const char* p = listing.c_str(); *p;) {
    char* end = nullptr;
    const double t = std::strtod(p, &end);
    if (end == p) {
      ++p;
      continue;
    }
    if (t < seconds) times.push_back(t);
    p = end;
  }
  std::sort(times.begin(), times.end());
  Kept kept{long(times.size()), 0};
  for (std::size_t i = 1; i < times.size(); ++i) kept.largestGapMs = std::max(kept.largestGapMs, (times[i] - times[i - 1]) * 1000);
  return kept;
}

struct Take {
  Kept kept;
  double cpuSeconds = 0;
  long dropped = 0;
};

using Sink = bench::CaptureSink;

capture::Display firstDisplay() { return capture::fetchShareableContent(false, true).displays.at(0); }

// Captures the display into `sink` for `seconds` at 1080p.
void captureFor(int seconds, Sink& sink) {
  capture::StreamConfiguration configuration;
  configuration.width = kWidth;
  configuration.height = kHeight;
  DispatchQueue videoQueue("bench.video");
  capture::CaptureStream stream(capture::ContentFilter(firstDisplay(), {}), configuration, &sink);
  stream.addStreamOutput(&sink, capture::StreamOutputType::Screen, videoQueue);
  stream.startCapture();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  stream.stopCapture();
}

Take recordWithLiveWriter(int seconds) {
  const fs::path file = scratch("live.mp4");
  Sink sink;
  recording::VideoExporter writer;
  writer.start(file, kWidth, kHeight, false);
  sink.writer = &writer;
  const double cpu = selfCpuSeconds();
  captureFor(seconds, sink);
  Take take;
  take.dropped = writer.droppedVideo();
  writer.finish();
  take.cpuSeconds = selfCpuSeconds() - cpu;
  take.kept = keptFrames(file, seconds);
  fs::remove(file);
  return take;
}

Take recordWithPeer(int seconds) {
  const fs::path file = scratch("peer.mp4");
  const std::string rate = std::to_string(recording::videoBitrate(kWidth, kHeight, kRate));
  const char* display = std::getenv("DISPLAY");
  Take take;
  take.cpuSeconds = runProgram({"ffmpeg", "-v", "error", "-y", "-f", "x11grab", "-framerate", std::to_string(kRate),
                                "-video_size", std::to_string(kWidth) + "x" + std::to_string(kHeight), "-draw_mouse",
                                "1", "-i", std::string(display ? display : ":0") + "+0,0", "-t",
                                std::to_string(seconds), "-c:v", "libx264", "-preset", "veryfast", "-crf", "23",
                                "-maxrate", rate, "-bufsize", rate, "-pix_fmt", "yuv420p", "-fps_mode",
                                "passthrough", file.string()});
  take.kept = keptFrames(file, seconds);
  fs::remove(file);
  return take;
}

void BM_BaselineCaptureOnly(benchmark::State& state) {
  const int seconds = int(state.range(0));
  bench::MovingScene scene(gProgram, "--scene");
  for (auto _ : state) {
    Sink sink;
    const double cpu = selfCpuSeconds();
    captureFor(seconds, sink);
    const double used = selfCpuSeconds() - cpu;
    state.counters["delivered_per_due"] = double(sink.frames) / (kRate * seconds);
    state.counters["cpu_ms_per_frame"] = 1000 * used / std::max<long>(sink.frames, 1);
  }
}

// The peer first, then the live writer, on the same scene.
void BM_LiveWriterBesidePeer(benchmark::State& state) {
  const int seconds = int(state.range(0));
  const double due = kRate * seconds;
  bench::MovingScene scene(gProgram, "--scene");
  for (auto _ : state) {
    const Take peer = recordWithPeer(seconds);
    const Take live = recordWithLiveWriter(seconds);
    if (peer.cpuSeconds < 0) state.SkipWithError("ffmpeg failed");
    state.counters["live_kept_per_due"] = live.kept.frames / due;
    state.counters["peer_kept_per_due"] = peer.kept.frames / due;
    state.counters["live_kept_per_peer_kept"] = double(live.kept.frames) / std::max<long>(peer.kept.frames, 1);
    state.counters["live_largest_gap_ms"] = live.kept.largestGapMs;
    state.counters["peer_largest_gap_ms"] = peer.kept.largestGapMs;
    state.counters["live_cpu_ms_per_kept"] = 1000 * live.cpuSeconds / std::max<long>(live.kept.frames, 1);
    state.counters["peer_cpu_ms_per_kept"] = 1000 * peer.cpuSeconds / std::max<long>(peer.kept.frames, 1);
    state.counters["live_dropped_at_queue"] = double(live.dropped);
  }
}

}  // namespace

BENCHMARK(BM_BaselineCaptureOnly)->Arg(1)->Arg(10)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_LiveWriterBesidePeer)->Arg(1)->Arg(10)->Iterations(1)->Unit(benchmark::kSecond);

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--scene") == 0) return bench::runMovingScene();
  gProgram = "/proc/self/exe";
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
