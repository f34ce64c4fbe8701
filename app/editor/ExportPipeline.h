#pragma once
// The body of one export, run on the compositor's worker thread: the writer
// and its inputs, one reader per clip and track, the video pump (decode,
// compose, append) and the audio pump (decode, retime, append, silence where
// a clip has no sound) on two threads of their own, and the finish.
#include <QImage>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "ExportEnums.h"
#include "ExportPlan.h"
#include "FrameComposer.h"
#include "VideoClip.h"

namespace pelorin::editor {

// The two looks the sidebar may change while an export runs.
struct LiveLook {
  std::atomic<double> cornerRadius{0};
  std::atomic<bool> shadowEnabled{false};
};

struct ExportInput {
  std::vector<VideoClip> clips;
  // Set from any thread to stop the export at its next frame.
  std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);
  ExportPlan plan;
  VideoCodec codec = VideoCodec::h264;
  bool autoZoom = false;
  QImage background;
  std::vector<PreparedOverlay> overlays;
  std::shared_ptr<LiveLook> look = std::make_shared<LiveLook>();
};

// The export was cancelled; nothing of it is kept.
struct ExportCancelled : std::exception {
  const char* what() const noexcept override { return "export cancelled"; }
};

// Writes the movie to `path` and returns the number of video frames handled
// (dropped ones included). `progress` is called from the video pump every ten
// frames. Throws ExportStageError when the writer or a reader cannot be made
// or the writer fails, ExportCancelled once cancelled; the caller removes the
// file then.
long runExportPipeline(const ExportInput& input, const std::filesystem::path& path,
                       const std::function<void(double)>& progress);

}  // namespace pelorin::editor
