// Cost of the separation engine's own work on 60 s of stereo audio with the
// stand-in gain model: resampling, segment preparation, copying the model's
// output, overlap-add and normalisation, i.e. everything but the model run.
// Each iteration separates the song, then runs the same model alone on as
// many segments through the same wrapper (the baseline); the difference is
// the engine's share, reported as a fraction of the audio's duration.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>

#include "OnnxSeparator.h"
#include "SegmentBlender.h"
#include "SeparationModels.h"
#include "onnxruntime/Runtime.h"
#include "onnxruntime/SessionOptions.h"

namespace {

namespace ort = pelorin::ort;
using Clock = std::chrono::steady_clock;

constexpr double kSeconds = 60.0;

// The model alone: `segments` runs on one full segment, output read back.
double baseline_seconds(const ort::Session& session, const ort::MemoryInfo& memory, std::size_t segments) {
  std::vector<float> input(2 * veltrum::SegmentBlender::kSegment, 0.25f);
  const std::array<std::int64_t, 3> shape{1, 2, static_cast<std::int64_t>(veltrum::SegmentBlender::kSegment)};
  const std::array<const char*, 1> in{"audio"}, out{"stems"};
  const auto start = Clock::now();
  for (std::size_t k = 0; k < segments; ++k) {
    auto tensor = ort::Value::floatTensorOver(memory, input, shape).value();
    const std::array<const ort::Value*, 1> inputs{&tensor};
    auto outputs = session.run(in, inputs, out).value();
    benchmark::DoNotOptimize(outputs.front().floatData().value().data());
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_SeparateOneMinuteWithGainModel(benchmark::State& state) {
  const auto rate = static_cast<std::uint32_t>(state.range(0));
  const auto model = veltrum::testing::separation_model("gain.onnx");
  const auto song = veltrum::testing::test_song(static_cast<std::size_t>(kSeconds * rate), rate);
  auto separator = veltrum::OnnxSeparator::load(model);
  if (!separator) return state.SkipWithError(separator.error().message().c_str());

  const ort::Runtime* runtime = ort::Runtime::shared().value();
  auto options = ort::SessionOptions::create(runtime->api()).value();
  (void)options.setGraphOptimizationLevel(ort::GraphOptimizationLevel::Layout);
  const auto session = ort::Session::create(*runtime->defaultEnvironment().value(), model.string(), options).value();
  const auto memory = ort::MemoryInfo::cpu(runtime->api()).value();
  const std::size_t segments = veltrum::SegmentBlender::segment_count(
      static_cast<std::size_t>(std::round(kSeconds * veltrum::OnnxSeparator::kModelRate)));

  double engine = 0, model_only = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    auto stems = (*separator)->separate(song);
    const double total = std::chrono::duration<double>(Clock::now() - start).count();
    if (!stems) return state.SkipWithError(stems.error().message().c_str());
    const double run = baseline_seconds(session, memory, segments);
    engine += total - run;
    model_only += run;
  }
  const double iterations = static_cast<double>(state.iterations());
  state.counters["engine_fraction_of_audio"] = engine / iterations / kSeconds;
  state.counters["model_fraction_of_audio"] = model_only / iterations / kSeconds;
  state.counters["segments"] = static_cast<double>(segments);
}
BENCHMARK(BM_SeparateOneMinuteWithGainModel)->Arg(44100)->Arg(48000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
