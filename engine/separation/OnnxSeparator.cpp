#include "OnnxSeparator.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <span>
#include <string>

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

// The stereo pair at the model's rate. At that rate already, the input's own
// channels are read in place (the song is not copied); otherwise the
// converted channels are kept here.
class ModelInput {
 public:
  explicit ModelInput(const AudioBuffer& input) {
    if (input.channels.empty()) return;
    const std::vector<float>& left = input.channels[0];
    const std::vector<float>& right = input.channels.size() > 1 ? input.channels[1] : left;
    if (input.sample_rate == OnnxSeparator::kModelRate) {
      left_ = left;
      right_ = right;
    } else {
      converted_left_ = resample_linear(left, input.sample_rate, OnnxSeparator::kModelRate);
      converted_right_ = resample_linear(right, input.sample_rate, OnnxSeparator::kModelRate);
      left_ = converted_left_;
      right_ = converted_right_;
    }
  }

  // W: the left channel's length; the right one is read as that long too.
  std::size_t length() const { return left_.size(); }

  // Copies samples [begin, begin + count) of both channels into the segment
  // (left half, then right half), which is zero-filled beforehand: a shorter
  // right channel reads as silence.
  void copy_segment(std::size_t begin, std::size_t count, std::vector<float>& segment) const {
    std::fill(segment.begin(), segment.end(), 0.0f);
    std::copy_n(left_.begin() + static_cast<std::ptrdiff_t>(begin), count, segment.begin());
    if (begin < right_.size()) {
      std::copy_n(right_.begin() + static_cast<std::ptrdiff_t>(begin), std::min(count, right_.size() - begin),
                  segment.begin() + static_cast<std::ptrdiff_t>(segment.size() / 2));
    }
  }

 private:
  std::vector<float> converted_left_, converted_right_;
  std::span<const float> left_, right_;
};

}  // namespace

Error ort_err(const ort::Error& error) { return Error("ort: " + error.message); }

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
  if (std::getenv(kCoreMlVariable) != nullptr) {
    if (auto ok = options->appendExecutionProvider("CoreML"); !ok) {
      logger().info("CoreML execution provider not registered, running on the CPU: %s", ok.error().message.c_str());
    }
  }
  auto session = ort::Session::create(**env, model.string(), *options);
  if (!session) return std::unexpected(ort_err(session.error()));
  auto memory = ort::MemoryInfo::cpu(api);
  if (!memory) return std::unexpected(ort_err(memory.error()));
  return std::unique_ptr<OnnxSeparator>(new OnnxSeparator(std::move(*session), std::move(*memory)));
}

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

Result<StemBuffers> OnnxSeparator::separate_with_progress(const AudioBuffer& input,
                                                          const ProgressCallback& progress) const {
  constexpr std::size_t kSegment = SegmentBlender::kSegment;
  const ModelInput song(input);
  const std::size_t length = song.length();
  const std::size_t count = SegmentBlender::segment_count(length);
  SegmentBlender blender(length);

  std::vector<float> segment(2 * kSegment);
  std::vector<float> output(SegmentBlender::kOutputValues);
  const std::array<std::int64_t, 3> shape{1, 2, static_cast<std::int64_t>(kSegment)};
  for (std::size_t k = 0; k < count; ++k) {
    const std::size_t begin = blender.start(k), valid = blender.valid(k);
    song.copy_segment(begin, valid, segment);
    auto tensor = pelorin::ort::Value::floatTensorOver(memory_, segment, shape);
    if (!tensor) return std::unexpected(ort_err(tensor.error()));
    if (auto ran = run_segment(*tensor, output); !ran) return std::unexpected(std::move(ran).error());
    blender.add(k, output);
    if (progress) progress(std::min(static_cast<float>(k + 1) / static_cast<float>(count), 1.0f));
  }

  auto blended = std::move(blender).finish();
  StemBuffers stems;
  for (Stem stem : kStems) {
    auto& [stem_left, stem_right] = blended[static_cast<std::size_t>(stem)];
    AudioBuffer buffer;
    buffer.sample_rate = input.sample_rate;
    if (input.sample_rate != kModelRate) {
      stem_left = resample_linear(stem_left, kModelRate, input.sample_rate);
      stem_right = resample_linear(stem_right, kModelRate, input.sample_rate);
    }
    // Moved in one by one: a braced list would copy both channels.
    buffer.channels.reserve(2);
    buffer.channels.push_back(std::move(stem_left));
    buffer.channels.push_back(std::move(stem_right));
    stems.emplace_back(stem, std::move(buffer));
  }
  return stems;
}

}  // namespace veltrum
