// Costs of recording: the tap's work on the render thread per 512-frame
// block (against copying the block twice, the least a ring can do), and the
// asset writer encoding 1080p30 BGRA frames as a multiple of real time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <cstring>
#include <filesystem>
#include <vector>

#include "AssetWriter.h"
#include "MediaDefaults.h"
#include "RecordingTap.h"

using namespace pelorin;

namespace {

constexpr std::uint32_t kBlock = 512;

std::vector<float> block() {
  std::vector<float> v(kBlock * 2);
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = std::sin(0.01f * static_cast<float>(i));
  return v;
}

// Baseline: the block copied in and out once, as any ring must.
void BM_BaselineCopyBlock(benchmark::State& state) {
  const auto in = block();
  std::vector<float> ring(in.size()), out(in.size());
  for (auto _ : state) {
    std::memcpy(ring.data(), in.data(), in.size() * sizeof(float));
    benchmark::ClobberMemory();
    std::memcpy(out.data(), ring.data(), in.size() * sizeof(float));
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_BaselineCopyBlock);

// The render thread's push plus the writer's pop of the same block.
void BM_TapPushAndPop(benchmark::State& state) {
  const auto in = block();
  std::vector<float> out(in.size());
  recording::RecordingTap tap;
  tap.prepare(48000);
  tap.setArmed(true);
  for (auto _ : state) {
    tap.push(in.data(), kBlock);
    benchmark::DoNotOptimize(tap.pop(out.data(), kBlock));
  }
}
BENCHMARK(BM_TapPushAndPop);

// The render thread's cost while no take runs.
void BM_TapPushDisarmed(benchmark::State& state) {
  const auto in = block();
  recording::RecordingTap tap;
  tap.prepare(48000);
  for (auto _ : state) tap.push(in.data(), kBlock);
}
BENCHMARK(BM_TapPushDisarmed);

// Encodes one minute of 1080p30 moving BGRA frames to H.264 (the smoke run
// under CTest sets PELORIN_BENCH_ENCODE_SECONDS to encode less);
// "realtime_multiple" is media seconds per wall-clock second.
void BM_AssetWriter1080p30(benchmark::State& state) {
  const char* override = std::getenv("PELORIN_BENCH_ENCODE_SECONDS");
  const int seconds = override ? std::max(1, std::atoi(override)) : 60;
  state.SetLabel(std::to_string(seconds) + " s of video");
  const auto path = std::filesystem::temp_directory_path() / "pelorin-bench-1080p30.mp4";
  media::PixelBuffer frame(1920, 1080);
  double wall = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto writer = recording::makeAssetWriter(path, media::FileType::mpeg4);
    auto video = media::AssetWriterInput::makeVideo(
        {media::VideoCodec::h264, 1920, 1080, recording::videoBitrate(1920, 1080, 30), 30});
    writer->add(video);
    writer->startWriting();
    writer->startSession(media::MediaTime::zero());
    for (int i = 0; i < seconds * 30; ++i) {
      // A moving gradient so the encoder has real work.
      for (int y = 0; y < 1080; y += 4) std::memset(frame.row(y), (i * 3 + y) & 0xFF, 1920 * 4);
      video->append(frame, {i, 30});
    }
    writer->finishWritingAndWait();
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  state.counters["realtime_multiple"] = seconds * static_cast<double>(state.iterations()) / wall;
  std::filesystem::remove(path);
}
BENCHMARK(BM_AssetWriter1080p30)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
