/*
 * Feeds a song through the network segment by segment and delivers six stems at the song's own
 * rate. Both entry points wrap their song as a ModelInput and share one loop: cut a segment, run
 * the model, blend the output with its neighbours, convert the finished samples back and pass them
 * to a StemSink. The in-memory entry point supplies a sink that collects the stems, the file one
 * writes to the caller's sink. Blender, converters and buffers belong to a single call, so
 * concurrent calls share just the session and what was fixed at construction.
 */
#include "OnnxSeparator.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <span>
#include <string>

#include "LargeBuffer.h"
#include "LinearResampler.h"
#include "SegmentBlender.h"
#include "log/Logger.h"
#include "onnxruntime/Runtime.h"
#include "onnxruntime/SessionOptions.h"

namespace veltrum {
namespace {

namespace ort = pelorin::ort;

constexpr const char* kInputName = "audio";
constexpr const char* kOutputName = "stems";

// A model path that names no regular file (a FIFO nobody writes to, a
// device, a folder) would hold the runtime's read of it for ever: refused at
// once, as input files are. A path that cannot be opened at all is left to
// the runtime, whose message says why.
Result<void> check_model_file(const std::filesystem::path& model) {
  // O_NONBLOCK makes the open itself return on a FIFO without a writer; a plain read-only open
  // would already wait here, before fstat could look at it.
  const int fd = ::open(model.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return {};
  struct stat info {};
  const bool regular = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  ::close(fd);
  if (!regular) return std::unexpected(Error("not a regular file").context("opening model " + model.string()));
  return {};
}

const pelorin::log::Logger& logger() {
  static const pelorin::log::Logger instance("OnnxSeparator");
  return instance;
}

// Takes the blended stems at the model's rate, converts them back to the
// song's rate as they come and hands them on.
class StemsAtSongRate {
 public:
  // A converter remembers its position and last input sample, so each stem and channel needs its
  // own; a shared one would interpolate across unrelated signals. `length` counts samples at the
  // model's rate. The inner vectors are filled in place because LinearResampler has no default
  // constructor.
  StemsAtSongRate(std::size_t length, std::uint32_t sample_rate, StemSink& sink) : sink_(sink) {
    for (auto& stem : converters_) {
      stem.reserve(2);
      for (int c = 0; c < 2; ++c) stem.emplace_back(length, OnnxSeparator::kModelRate, sample_rate);
    }
  }

  Result<void> append(std::size_t stem, std::span<const float> left, std::span<const float> right) {
    left_.clear();
    right_.clear();
    converters_[stem][0].push(left, left_);
    converters_[stem][1].push(right, right_);
    // These spans view left_ and right_, which the next append overwrites, so a sink has to copy
    // whatever it wants to keep. They may be empty when the new samples complete no output sample
    // yet.
    const std::array<std::span<const float>, 2> channels{left_, right_};
    return sink_.append(kStems[stem], channels);
  }

 private:
  StemSink& sink_;
  std::array<std::vector<LinearResampler>, SegmentBlender::kStemCount> converters_;
  std::vector<float> left_, right_;
};

// Collects the stems of a separation in memory.
class StemCollector final : public StemSink {
 public:
  explicit StemCollector(const StemLayout& layout) {
    for (Stem stem : kStems) {
      AudioBuffer buffer;
      buffer.sample_rate = layout.sample_rate;
      buffer.channels.resize(layout.channels);
      // Capacity only: pages are touched as the samples are written.
      for (auto& channel : buffer.channels) reserve_large(channel, layout.frames);
      stems_.emplace_back(stem, std::move(buffer));
    }
  }

  Result<void> append(Stem stem, std::span<const std::span<const float>> channels) override {
    // The stem's enum value serves as the index, which holds as long as the values follow the
    // order of kStems, in which the constructor filled stems_.
    auto& buffer = stems_[static_cast<std::size_t>(stem)].second;
    for (std::size_t c = 0; c < channels.size(); ++c)
      buffer.channels[c].insert(buffer.channels[c].end(), channels[c].begin(), channels[c].end());
    return {};
  }

  StemBuffers take() && { return std::move(stems_); }

 private:
  StemBuffers stems_;
};

}  // namespace

Error ort_err(const ort::Error& error) { return Error("ort: " + error.message); }

// The output name is looked up in the member session_, since the parameter has been moved from by
// then; this needs session_ declared before has_stems_output_. A model without that output still
// loads, and the error comes from the first run_segment.
OnnxSeparator::OnnxSeparator(ort::Session session, ort::MemoryInfo memory)
    : session_(std::move(session)),
      memory_(std::move(memory)),
      has_stems_output_(std::ranges::find(session_.outputNames(), kOutputName) != session_.outputNames().end()) {}

Result<std::unique_ptr<OnnxSeparator>> OnnxSeparator::load(const std::filesystem::path& model) {
  if (auto ok = check_model_file(model); !ok) return std::unexpected(std::move(ok).error());
  auto runtime = ort::Runtime::shared();
  if (!runtime) return std::unexpected(ort_err(runtime.error()));
  const ort::Api& api = (*runtime)->api();
  auto env = (*runtime)->defaultEnvironment();
  if (!env) return std::unexpected(ort_err(env.error()));
  auto options = ort::SessionOptions::create(api);
  if (!options) return std::unexpected(ort_err(options.error()));
  if (auto ok = options->setGraphOptimizationLevel(ort::GraphOptimizationLevel::Layout); !ok) {
    return std::unexpected(ort_err(ok.error()));
  }
  // A provider that cannot be registered is logged and not returned as an error, so loading goes
  // on with the same options.
  if (std::getenv(kCoreMlVariable) != nullptr) {
    if (auto ok = options->appendExecutionProvider("CoreML"); !ok) {
      logger().info("CoreML execution provider not registered, running on the CPU: %s", ok.error().message.c_str());
    }
  }
  auto session = ort::Session::create(**env, model.string(), *options);
  if (!session) return std::unexpected(ort_err(session.error()));
  auto memory = ort::MemoryInfo::cpu(api);
  if (!memory) return std::unexpected(ort_err(memory.error()));
  // The constructor is private, which std::make_unique could not reach.
  return std::unique_ptr<OnnxSeparator>(new OnnxSeparator(std::move(*session), std::move(*memory)));
}

// The lock covers the copy as well as the run. A larger output is accepted and its first 6 * 2 *
// 308700 = 3704400 values are used; a smaller one is refused before the copy could read past its
// end. `output` must already have that size.
Result<void> OnnxSeparator::run_segment(const ort::Value& input, std::vector<float>& output) const {
  std::lock_guard lock(session_lock_);
  if (!has_stems_output_) return std::unexpected(Error("the model has no output named \"stems\""));
  const std::array<const char*, 1> input_names{kInputName};
  const std::array<const ort::Value*, 1> inputs{&input};
  const std::array<const char*, 1> output_names{kOutputName};
  auto outputs = session_.run(input_names, inputs, output_names);
  if (!outputs) return std::unexpected(ort_err(outputs.error()));
  auto values = outputs->front().floatData();
  if (!values) return std::unexpected(ort_err(values.error()));
  if (values->size() < SegmentBlender::kOutputValues) {
    return std::unexpected(Error("the model's \"stems\" output holds " + std::to_string(values->size()) +
                                 " values, fewer than the " + std::to_string(SegmentBlender::kOutputValues) +
                                 " of six stereo stems"));
  }
  std::copy_n(values->begin(), SegmentBlender::kOutputValues, output.begin());
  return {};
}

// For a length of 600000 there are three segments, starting at 0, 231525 and 463050, with 308700,
// 308700 and 136950 valid samples; the rest of the third is silence. An empty song still runs one
// silent segment. The first error ends the loop, and by then the sink may already hold the stems
// of earlier segments.
Result<void> OnnxSeparator::run_segments(ModelInput& song, std::uint32_t sample_rate, StemSink& sink,
                                         const ProgressCallback& progress) const {
  constexpr std::size_t kSegment = SegmentBlender::kSegment;
  const std::size_t length = song.length();
  const std::size_t count = SegmentBlender::segment_count(length);
  SegmentBlender blender(length);
  StemsAtSongRate stems(length, sample_rate, sink);
  const SegmentBlender::FinalSamples hand_on = [&](std::size_t stem, std::span<const float> left,
                                                   std::span<const float> right) {
    return stems.append(stem, left, right);
  };

  std::vector<float> segment(2 * kSegment);
  std::vector<float> output(SegmentBlender::kOutputValues);
  const std::array<std::int64_t, 3> shape{1, 2, static_cast<std::int64_t>(kSegment)};
  // Ascending order is required on both sides: a file input drops samples before the current
  // start, and the blender adds each segment to the overlap left by the one before.
  for (std::size_t k = 0; k < count; ++k) {
    if (auto copied = song.copy_segment(blender.start(k), blender.valid(k), segment); !copied) return copied;
    auto tensor = pelorin::ort::Value::floatTensorOver(memory_, segment, shape);
    if (!tensor) return std::unexpected(ort_err(tensor.error()));
    if (auto ran = run_segment(*tensor, output); !ran) return ran;
    if (auto blended = blender.add(k, output, hand_on); !blended) return blended;
    // Reported once the segment's finished samples have reached the sink: three segments give
    // about 0.33, 0.67 and 1.
    if (progress) progress(std::min(static_cast<float>(k + 1) / static_cast<float>(count), 1.0f));
  }
  return {};
}

// Applies the two length conversions in the order run_segments does, so the promised frame count
// equals what the converters deliver, even where rounding makes it differ from `frames`. The
// channel count is ignored because mono input also yields stereo stems.
StemLayout OnnxSeparator::stem_layout(std::size_t, std::uint32_t sample_rate, std::size_t frames) const {
  return {2, sample_rate, resampled_length(resampled_length(frames, sample_rate, kModelRate), kModelRate, sample_rate)};
}

Result<StemBuffers> OnnxSeparator::separate_with_progress(const AudioBuffer& input,
                                                          const ProgressCallback& progress) const {
  const auto song = model_input(input, kModelRate);
  StemCollector stems(stem_layout(input.channels.size(), input.sample_rate, input.frames()));
  if (auto ran = run_segments(*song, input.sample_rate, stems, progress); !ran) return std::unexpected(ran.error());
  return std::move(stems).take();
}

Result<void> OnnxSeparator::separate_song(SongFile& song, StemSink& sink, const ProgressCallback& progress) const {
  const auto input = model_input(song, kModelRate);
  return run_segments(*input, song.sample_rate(), sink, progress);
}

}  // namespace veltrum
