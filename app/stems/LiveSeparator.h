#pragma once
// The live four-stem separator without its observable face: it owns the
// buffers the render thread feeds and reads, loads the four-stem network on
// its serial inference queue and runs it on the newest 7 s of input, back to
// back, writing each run's new frames into the stem ring, the seam faded
// over frames both runs have values for.
//
// Threads: the main queue calls setEnabled() and receives the published
// state through Callbacks; the inference queue loads the model and runs the
// loop; the render thread only touches buffers(). Console lines (the
// "[StemSeparator] " lines) and log records come from the inference queue,
// never from the render thread.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "LiveStemBuffers.h"
#include "StemBlockWriter.h"
#include "log/Logger.h"
#include "onnxruntime/Environment.h"
#include "onnxruntime/Session.h"
#include "queue/MainQueue.h"
#include "queue/DispatchQueue.h"

namespace pelorin::stems {

class LiveSeparator {
 public:
  static constexpr std::int64_t kWindowFrames = audio::LiveStemBuffers::kInputRingFrames;  // 7 s at 48 kHz
  static constexpr std::int64_t kModelFrames = StemBlockWriter::kModelFrames;  // 7 s at 44.1 kHz
  static constexpr std::int64_t kRingFrames = audio::LiveStemBuffers::kStemRingFrames;
  static constexpr std::size_t kStemCount = audio::LiveStemBuffers::kStemCount;
  static constexpr double kSampleRate = 48000;
  static constexpr const char* kQueueLabel = "com.brennick.pelorin.stemSeparator";

  // Run on the main queue, never after the separator is gone.
  struct Callbacks {
    std::function<void()> modelLoaded;
    std::function<void(bool)> processingChanged;
    std::function<void(double milliseconds)> runFinished;
  };
  using Console = std::function<void(const std::string&)>;
  // Prints the line and a newline to standard output, flushed.
  static void printToStandardOutput(const std::string& line);

  // Queues the model load at once; no model path reports the file missing.
  LiveSeparator(MainQueue& mainQueue, std::optional<std::filesystem::path> modelPath, Callbacks callbacks,
                Console console = printToStandardOutput);
  ~LiveSeparator();
  LiveSeparator(const LiveSeparator&) = delete;
  LiveSeparator& operator=(const LiveSeparator&) = delete;

  audio::LiveStemBuffers& buffers() { return buffers_; }

  // Main queue. On: resets heads and positions and makes sure one loop runs.
  // Off: asks the loop to end.
  void setEnabled(bool enabled);

  // How long the loop waits between checks (0.05 s for input, 0.1 s when no
  // new frames arrived); tests shorten them.
  void setPollIntervals(std::chrono::milliseconds inputWait, std::chrono::milliseconds idleWait);

 private:
  struct LoopState {
    std::uint64_t generation = 0;
    bool waitForWindow = true;
    std::int64_t lastSnapshotWritePos = 0;
  };

  void loadModel();
  void startInference();
  void inferenceLoop();
  // False when asked to stop or switched on anew while waiting.
  bool waitForWindow(std::uint64_t generation);
  void pause(std::chrono::milliseconds duration);
  void runOnce(LoopState& state);
  // Runs the model on the window that ends at input frame `windowEnd` and
  // writes its newest `newFrames` frames.
  void runInference(LoopState& state, std::span<const float> left, std::span<const float> right,
                    std::int64_t windowEnd, std::int64_t newFrames);
  void writeBlock(LoopState& state, std::span<const float> stems, std::int64_t windowEnd, std::int64_t written);
  void reportUnderruns();
  void publish(std::function<void()> task);
  void print(const std::string& line) const { console_(line); }

  audio::LiveStemBuffers buffers_;
  MainQueue& mainQueue_;
  std::optional<std::filesystem::path> modelPath_;
  Callbacks callbacks_;
  Console console_;
  log::Logger log_{"StemSeparator"};
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);  // main-queue tasks check it

  // Inference queue only.
  std::optional<ort::Environment> ortEnv_;
  std::optional<ort::Session> ortSession_;
  StemBlockWriter writer_;

  std::atomic<bool> enabled_{false};
  std::atomic<bool> shouldStop_{false};
  std::atomic<std::uint64_t> generation_{0};  // bumped by every switch-on
  std::atomic<std::int64_t> inputWaitMs_{50};
  std::atomic<std::int64_t> idleWaitMs_{100};
  // Guards the loop's existence and keeps a reset away from a ring write.
  std::mutex loopMutex_;
  bool inferenceRunning_ = false;

  DispatchQueue inferenceQueue_{kQueueLabel};  // last: joined first on destruction
};

}  // namespace pelorin::stems
