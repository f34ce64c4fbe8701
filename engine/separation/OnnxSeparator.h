#pragma once
// Separates with a six-stem network through ONNX Runtime. The model takes
// "audio", float [1, 2, 308700] (left samples, then right) at 44100 Hz, and
// yields "stems", read as [6][2][308700] floats; other rates are converted
// on the way in and back out. Segments are blended by SegmentBlender.
//
// One separator may be shared by many threads: only the model run and the
// copy of its output happen under the session's lock, so runs are serialised
// while the preparation and blending of different calls overlap.
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include "ModelInput.h"
#include "Separator.h"
#include "onnxruntime/Error.h"
#include "onnxruntime/MemoryInfo.h"
#include "onnxruntime/Session.h"
#include "onnxruntime/Value.h"

namespace veltrum {

// The engine's error for a runtime failure: "ort: " and the runtime's message.
Error ort_err(const pelorin::ort::Error& error);

class OnnxSeparator final : public Separator {
 public:
  static constexpr std::uint32_t kModelRate = 44100;
  // Present (with any value, also empty): ask for the CoreML provider; where
  // the runtime lacks it, the session runs on the CPU.
  static constexpr const char* kCoreMlVariable = "VELTRUM_USE_COREML";

  // Builds the session (graph optimisation level 3: basic, extended and
  // layout) in the runtime's default environment. Every runtime failure is
  // "ort: {}".
  static Result<std::unique_ptr<OnnxSeparator>> load(const std::filesystem::path& model);

  Result<StemBuffers> separate_with_progress(const AudioBuffer& input,
                                             const ProgressCallback& progress) const override;
  // Two channels at the song's rate, as long as the song after the
  // conversion to the model's rate and back.
  StemLayout stem_layout(std::size_t channels, std::uint32_t sample_rate, std::size_t frames) const override;
  Result<void> separate_song(SongFile& song, StemSink& sink, const ProgressCallback& progress) const override;

 private:
  OnnxSeparator(pelorin::ort::Session session, pelorin::ort::MemoryInfo memory);

  // Runs the segments of `song` and hands the blended stems, converted back
  // to `sample_rate`, to `sink` as they are finished.
  Result<void> run_segments(ModelInput& song, std::uint32_t sample_rate, StemSink& sink,
                            const ProgressCallback& progress) const;

  // Runs one segment under the lock and copies the used part of "stems"
  // into `output` (SegmentBlender::kOutputValues values).
  Result<void> run_segment(const pelorin::ort::Value& input, std::vector<float>& output) const;

  pelorin::ort::Session session_;
  pelorin::ort::MemoryInfo memory_;
  bool has_stems_output_;
  mutable std::mutex session_lock_;
};

}  // namespace veltrum
