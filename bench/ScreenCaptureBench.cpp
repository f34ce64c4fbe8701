// Screen recording at 1920 x 1080 and 60 frames a second on a private X
// server: frames delivered against frames offered (60 a second), and CPU
// time per second of recording, for capture alone (the baseline) and for
// capture with the live writer encoding every frame.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "CaptureStream.h"
#include "ShareableContent.h"
#include "VideoExporter.h"

using namespace pelorin;

namespace {

double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Sink : capture::StreamOutput, capture::StreamDelegate {
  recording::VideoExporter* writer = nullptr;
  std::atomic<long> frames{0};
  void streamDidOutputVideo(const capture::VideoFrame& frame) override {
    ++frames;
    if (writer) writer->appendVideo(frame);
  }
  void streamDidOutputAudio(const capture::AudioBuffer&, capture::StreamOutputType) override {}
  void streamDidStop(const capture::CaptureError&) override {}
};

void record(benchmark::State& state, bool encode) {
  const int seconds = int(state.range(0));
  const auto file = std::filesystem::temp_directory_path() / ("capture-bench-" + std::to_string(::getpid()) + ".mp4");
  for (auto _ : state) {
    const auto display = capture::fetchShareableContent(false, true).displays.at(0);
    capture::StreamConfiguration configuration;
    configuration.width = 1920;
    configuration.height = 1080;
    DispatchQueue videoQueue("bench.video");
    Sink sink;
    recording::VideoExporter writer;
    if (encode) {
      writer.start(file, 1920, 1080, false);
      sink.writer = &writer;
    }
    capture::CaptureStream stream(capture::ContentFilter(display, {}), configuration, &sink);
    stream.addStreamOutput(&sink, capture::StreamOutputType::Screen, videoQueue);
    const double cpu = cpuSeconds();
    stream.startCapture();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    stream.stopCapture();
    const double used = cpuSeconds() - cpu;
    if (encode) writer.finish();
    state.counters["delivered_per_offered"] = double(sink.frames) / (60.0 * seconds);
    state.counters["cpu_s_per_s"] = used / seconds;
  }
  std::filesystem::remove(file);
}

void BM_BaselineCaptureOnly(benchmark::State& state) { record(state, false); }
void BM_CaptureAndEncode(benchmark::State& state) { record(state, true); }

}  // namespace

BENCHMARK(BM_BaselineCaptureOnly)->Arg(1)->Arg(10)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_CaptureAndEncode)->Arg(1)->Arg(10)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_MAIN();
