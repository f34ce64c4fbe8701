// The live separator's costs outside the model.
//
// Render side: feeding one 512-frame block into the input rings and mixing
// it back from the four stems, as a fraction of the block's real-time
// duration (10.67 ms at 48 kHz); baseline in the same run: copying the
// block's two channels.
//
// Inference side: one run's work around the model for a 7 s window (the
// snapshot, resampling in, resampling the eight stem rows back, the seam
// fade and the ring writes) as a fraction of the 7 s; baseline in the same
// run: copying the window's snapshot alone.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "LiveStemBuffers.h"
#include "StemBlockWriter.h"

namespace {

using pelorin::audio::LiveStemBuffers;
using pelorin::stems::StemBlockWriter;

constexpr std::uint32_t kBlock = 512;
constexpr double kRate = 48000;

void perBlock(benchmark::State& state) {
  state.counters["realtime_fraction"] = benchmark::Counter(
      double(kBlock) / kRate, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
void perWindow(benchmark::State& state) {
  state.counters["realtime_fraction"] =
      benchmark::Counter(double(StemBlockWriter::kWindowFrames) / kRate,
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

std::vector<float> tone(std::size_t frames) {
  std::vector<float> out(frames);
  for (std::size_t i = 0; i < frames; ++i) out[i] = 0.5f * std::sin(0.01f * static_cast<float>(i));
  return out;
}

void BM_CopyBlockBaseline(benchmark::State& state) {
  const auto in = tone(kBlock);
  std::vector<float> left(kBlock), right(kBlock);
  for (auto _ : state) {
    std::memcpy(left.data(), in.data(), sizeof(float) * kBlock);
    std::memcpy(right.data(), in.data(), sizeof(float) * kBlock);
    benchmark::DoNotOptimize(left.data());
    benchmark::DoNotOptimize(right.data());
  }
  perBlock(state);
}
BENCHMARK(BM_CopyBlockBaseline);

void BM_RenderSideBlock(benchmark::State& state) {
  LiveStemBuffers buffers;
  const auto in = tone(kBlock);
  const auto stem = tone(LiveStemBuffers::kStemRingFrames);
  std::array<const float*, 8> rows{};
  rows.fill(stem.data());
  buffers.writeStems(rows, LiveStemBuffers::kStemRingFrames);
  std::vector<float> left(kBlock), right(kBlock);
  for (auto _ : state) {
    std::memcpy(left.data(), in.data(), sizeof(float) * kBlock);
    std::memcpy(right.data(), in.data(), sizeof(float) * kBlock);
    buffers.appendInput(left.data(), right.data(), kBlock);
    if (!buffers.readStems(left.data(), right.data(), kBlock)) {
      state.PauseTiming();
      buffers.reset();
      buffers.writeStems(rows, LiveStemBuffers::kStemRingFrames);
      state.ResumeTiming();
    }
    benchmark::DoNotOptimize(left.data());
  }
  perBlock(state);
}
BENCHMARK(BM_RenderSideBlock);

void BM_SnapshotBaseline(benchmark::State& state) {
  LiveStemBuffers buffers;
  std::vector<float> left(StemBlockWriter::kWindowFrames), right(StemBlockWriter::kWindowFrames);
  for (auto _ : state) {
    buffers.snapshotInput(StemBlockWriter::kWindowFrames, left.data(), right.data());
    benchmark::DoNotOptimize(left.data());
  }
  perWindow(state);
}
BENCHMARK(BM_SnapshotBaseline)->Unit(benchmark::kMillisecond);

void BM_RunOutsideModel(benchmark::State& state) {
  LiveStemBuffers buffers;
  StemBlockWriter writer;
  std::vector<float> left(StemBlockWriter::kWindowFrames), right(StemBlockWriter::kWindowFrames);
  std::vector<float> input(2 * StemBlockWriter::kModelFrames);
  // What the tiny gain model returns: stem s = (s + 1) x input.
  std::vector<float> stems(StemBlockWriter::kRows * StemBlockWriter::kModelFrames);
  std::int64_t windowEnd = 0;
  for (auto _ : state) {
    buffers.snapshotInput(StemBlockWriter::kWindowFrames, left.data(), right.data());
    StemBlockWriter::prepareModelInput(left, right, input);
    state.PauseTiming();
    for (std::size_t row = 0; row < StemBlockWriter::kRows; ++row)
      for (std::int64_t k = 0; k < StemBlockWriter::kModelFrames; ++k)
        stems[row * StemBlockWriter::kModelFrames + k] =
            static_cast<float>(row / 2 + 1) * input[(row % 2) * StemBlockWriter::kModelFrames + k];
    state.ResumeTiming();
    windowEnd += StemBlockWriter::kWindowFrames;
    if (!writer.write(buffers, stems, windowEnd, StemBlockWriter::kWindowFrames)) {
      state.PauseTiming();
      buffers.reset();
      writer.reset();
      state.ResumeTiming();
    }
  }
  perWindow(state);
}
BENCHMARK(BM_RunOutsideModel)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
