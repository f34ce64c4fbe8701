// Screen recording on a Wayland desktop at 1920 x 1080 and 60 frames a
// second: the pictures of a desktop-chosen source come from a PipeWire
// stream (a video source of the bench's own, moving stripes, drawn at 60 Hz
// on a private PipeWire server). Capture alone is the baseline of frames
// delivered; a take of the live writer (capture, encoding, file) is measured
// beside it in the same run: frames kept in the file against the frames due
// (60 a second) and against the frames the baseline delivered, the largest
// gap between kept frames, and CPU time per kept frame.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "CaptureStream.h"
#include "pipewire/Connection.h"
#include "PipeWireVideoStream.h"
#include "TestVideoSource.h"
#include "VideoExporter.h"
#include "support/CaptureSink.h"

using namespace pelorin;
namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 1920, kHeight = 1080, kRate = 60;

double selfCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

using Sink = bench::CaptureSink;

// The frames of a file in its first `seconds`, and the largest step between two.
std::pair<long, double> keptFrames(const fs::path& file, int seconds) {
  const std::string command = "ffprobe -v error -select_streams v:0 -show_entries packet=pts_time -of csv=p=0 '" +
                              file.string() + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return {0, 0};
  std::vector<double> times;
  for (double t; std::fscanf(pipe, "%lf", &t) == 1;)
    if (t < seconds) times.push_back(t);
  ::pclose(pipe);
  std::sort(times.begin(), times.end());
  double gap = 0;
  for (std::size_t i = 1; i < times.size(); ++i) gap = std::max(gap, (times[i] - times[i - 1]) * 1000);
  return {long(times.size()), gap};
}

struct Source {
  testing::TestVideoSource video{{.width = kWidth, .height = kHeight, .intervalMs = 1000 / kRate, .moving = true}};
  std::shared_ptr<pipewire::Connection> connection = std::make_shared<pipewire::Connection>(-1, "pelorin-bench-reader");
  std::shared_ptr<capture::PipeWireVideoStream> stream;
  Source() {
    video.setColour(0x3366CC);
    stream = std::make_shared<capture::PipeWireVideoStream>(connection, video.nodeId());
    stream->waitForPicture(std::chrono::seconds(10));
  }
};

void captureFor(Source& source, int seconds, Sink& sink) {
  capture::StreamConfiguration configuration;
  configuration.width = kWidth;
  configuration.height = kHeight;
  DispatchQueue videoQueue("bench.video");
  capture::CaptureStream stream(capture::ContentFilter(capture::DesktopSource{source.stream, kWidth, kHeight, false}),
                                configuration, &sink);
  stream.addStreamOutput(&sink, capture::StreamOutputType::Screen, videoQueue);
  stream.startCapture();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  stream.stopCapture();
}

// The baseline first, then the live writer, on the same stream.
void BM_PortalLiveWriterBesideCaptureOnly(benchmark::State& state) {
  const int seconds = int(state.range(0));
  const double due = kRate * seconds;
  Source source;
  for (auto _ : state) {
    Sink baseline;
    double cpu = selfCpuSeconds();
    captureFor(source, seconds, baseline);
    const double baselineCpu = selfCpuSeconds() - cpu;

    const fs::path file = fs::temp_directory_path() / ("portal-bench-" + std::to_string(::getpid()) + ".mp4");
    Sink live;
    recording::VideoExporter writer;
    writer.start(file, kWidth, kHeight, false);
    live.writer = &writer;
    cpu = selfCpuSeconds();
    captureFor(source, seconds, live);
    const long dropped = writer.droppedVideo();
    writer.finish();
    const double liveCpu = selfCpuSeconds() - cpu;
    const auto [kept, gap] = keptFrames(file, seconds);
    fs::remove(file);

    state.counters["baseline_delivered_per_due"] = double(baseline.frames) / due;
    state.counters["baseline_cpu_ms_per_frame"] = 1000 * baselineCpu / std::max<long>(baseline.frames, 1);
    state.counters["live_kept_per_due"] = kept / due;
    state.counters["live_kept_per_baseline_delivered"] = double(kept) / std::max<long>(baseline.frames, 1);
    state.counters["live_largest_gap_ms"] = gap;
    state.counters["live_cpu_ms_per_kept"] = 1000 * liveCpu / std::max<long>(kept, 1);
    state.counters["live_dropped_at_queue"] = double(dropped);
  }
}

}  // namespace

BENCHMARK(BM_PortalLiveWriterBesideCaptureOnly)->Arg(1)->Arg(10)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_MAIN();
