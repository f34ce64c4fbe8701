/*
 * Runs the network over the newest input window, again and again, on the serial inference queue.
 * The constructor queues the model load, so it finishes before a loop posted later begins. Each
 * switch-on raises generation_ and resets the buffers under loopMutex_; the loop compares that
 * number with its own to drop work begun before the reset. Results go to the stem ring through
 * writer_, and state changes reach the callbacks through publish().
 */
#include "LiveSeparator.h"

#include <cstdio>
#include <thread>

#include "onnxruntime/MemoryInfo.h"
#include "onnxruntime/Runtime.h"
#include "onnxruntime/SessionOptions.h"
#include "onnxruntime/Value.h"

namespace pelorin::stems {

namespace {
constexpr const char* kPrefix = "[StemSeparator] ";
constexpr std::size_t kOutputFloats = LiveSeparator::kStemCount * 2 * LiveSeparator::kModelFrames;

std::string line(const std::string& text) { return kPrefix + text; }
// Drops the fraction for the console: 12.9 becomes 12.
long long whole(double value) { return static_cast<long long>(value); }
}  // namespace

void LiveSeparator::printToStandardOutput(const std::string& text) {
  std::fputs(text.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

LiveSeparator::LiveSeparator(MainQueue& mainQueue, std::optional<std::filesystem::path> modelPath,
                             Callbacks callbacks, Console console)
    : mainQueue_(mainQueue),
      modelPath_(std::move(modelPath)),
      callbacks_(std::move(callbacks)),
      console_(std::move(console)) {
  // The queue is the last member declared, so the other members exist before this task can run.
  inferenceQueue_.post([this] { loadModel(); });
}

LiveSeparator::~LiveSeparator() {
  // The loop ends at its next check. Wait for it before dropping the token
  // its hand-overs to the main queue copy, so the two never meet.
  shouldStop_.store(true);
  enabled_.store(false);
  // An empty task on a serial queue returns only once everything queued before it, a running loop
  // or model load included, has ended.
  inferenceQueue_.sync([] {});
  alive_.reset();
}

void LiveSeparator::setPollIntervals(std::chrono::milliseconds inputWait, std::chrono::milliseconds idleWait) {
  inputWaitMs_.store(inputWait.count());
  idleWaitMs_.store(idleWait.count());
}

// Tasks capture this, but the weak token keeps only an int alive. A task that starts after the
// destructor has dropped alive_ does nothing; destruction must not overlap a task that is already
// running.
void LiveSeparator::publish(std::function<void()> task) {
  mainQueue_.post([weak = std::weak_ptr<int>(alive_), task = std::move(task)] {
    if (weak.lock()) task();
  });
}

// Any failure leaves ortSession_ empty. The loop can still run then, with runInference() returning
// before it touches the model.
void LiveSeparator::loadModel() {
  if (!modelPath_ || !std::filesystem::is_regular_file(*modelPath_)) {
    log_.error("Demucs.onnx not found in bundle");
    return;
  }
  auto failed = [this](const ort::Error& error) { log_.error("Failed to load model: %s", error.message.c_str()); };
  auto runtime = ort::Runtime::shared();
  if (!runtime) return failed(runtime.error());
  const ort::Api& api = (*runtime)->api();
  auto env = ort::Environment::create(api, ort::LoggingLevel::Warning, "StemSeparator");
  if (!env) return failed(env.error());
  auto options = ort::SessionOptions::create(api);
  if (!options) return failed(options.error());
  if (auto set = options->setGraphOptimizationLevel(ort::GraphOptimizationLevel::All); !set) return failed(set.error());
  // Moved into its member before the session is made from it, so the session is created against
  // the object that stays. Being declared ahead of ortSession_, it is also destroyed after it.
  ortEnv_.emplace(std::move(*env));
  auto session = ort::Session::create(*ortEnv_, modelPath_->string(), *options);
  if (!session) {
    ortEnv_.reset();
    return failed(session.error());
  }
  ortSession_.emplace(std::move(*session));
  publish([this] {
    log_.info("Demucs ONNX model loaded");
    if (callbacks_.modelLoaded) callbacks_.modelLoaded();
  });
}

void LiveSeparator::setEnabled(bool enabled) {
  // A repeated switch-on stops here and so does not reset the buffers of a running loop.
  if (enabled_.load() == enabled) return;
  enabled_.store(enabled);
  if (enabled) {
    startInference();
  } else {
    // Only a request: the loop may still be in a run or a pause. A switch-on before it notices
    // clears the flag, and the same loop carries on under a new generation.
    shouldStop_.store(true);
  }
}

void LiveSeparator::startInference() {
  std::lock_guard lock(loopMutex_);
  shouldStop_.store(false);
  // Heads and positions restart from 0; a running loop sees the new
  // generation and waits for a fresh window instead of mixing old and new.
  generation_.fetch_add(1);
  // With loopMutex_ held, this cannot fall between the generation check and the ring write in
  // writeBlock().
  buffers_.reset();
  if (inferenceRunning_) return;
  // Set when the loop is posted, not when it starts, so a quick off and on cannot queue a second
  // one.
  inferenceRunning_ = true;
  inferenceQueue_.post([this] { inferenceLoop(); });
}

// The sleep cannot be interrupted, so a stop, and the destructor waiting for it, may be held up by
// the full duration.
void LiveSeparator::pause(std::chrono::milliseconds duration) {
  reportUnderruns();
  std::this_thread::sleep_for(duration);
}

bool LiveSeparator::waitForWindow(std::uint64_t generation) {
  while (buffers_.inputSampleCount.load(std::memory_order_acquire) <= kWindowFrames - 1) {
    pause(std::chrono::milliseconds(inputWaitMs_.load()));
    if (shouldStop_.load() || generation_.load() != generation) return false;
  }
  return true;
}

void LiveSeparator::inferenceLoop() {
  print(line("inference loop started"));
  LoopState state;
  state.generation = generation_.load();
  for (;;) {
    if (!shouldStop_.load() && enabled_.load()) {
      const std::uint64_t generation = generation_.load();
      if (generation != state.generation) {
        // Only the generation is given, so the other fields return to their defaults: wait for a
        // full window, and no earlier snapshot.
        state = LoopState{generation};
        writer_.reset();
      }
      // When the wait is broken off, nothing runs and the checks around it decide between ending
      // and taking up the new generation.
      if (!state.waitForWindow || waitForWindow(state.generation)) {
        state.waitForWindow = false;
        runOnce(state);
      }
      if (!shouldStop_.load() && enabled_.load()) continue;
    }
    // A switch-on that races with the end either finds the loop still
    // running (and it carries on) or finds it gone and starts a new one.
    std::lock_guard lock(loopMutex_);
    // Checked again under the lock that startInference() takes, so clearing inferenceRunning_ and
    // ending are one step to it.
    if (!shouldStop_.load() && enabled_.load()) continue;
    inferenceRunning_ = false;
    break;
  }
  reportUnderruns();
  print(line("inference loop stopped"));
}

void LiveSeparator::runOnce(LoopState& state) {
  const std::int64_t w = buffers_.inputWritePos.load(std::memory_order_acquire);
  std::vector<float> left(kWindowFrames), right(kWindowFrames);
  buffers_.snapshotInput(w, left.data(), right.data());
  std::int64_t newFrames = kWindowFrames;
  // Zero means no snapshot yet, so the first run counts its whole window as new. After that only
  // the advance counts: from 336000 to 345600 is 9600 frames, a hop of 200 ms at 48 kHz. An
  // advance longer than the window is cut to the window, as the snapshot holds no more.
  if (state.lastSnapshotWritePos != 0) {
    const std::int64_t d = w - state.lastSnapshotWritePos;
    if (d < 1) {
      state.lastSnapshotWritePos = w;
      pause(std::chrono::milliseconds(idleWaitMs_.load()));
      return;
    }
    newFrames = std::min(d, kWindowFrames);
  }
  state.lastSnapshotWritePos = w;

  publish([this] {
    if (callbacks_.processingChanged) callbacks_.processingChanged(true);
  });
  const auto start = std::chrono::steady_clock::now();
  runInference(state, left, right, w, newFrames);
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  const double buffered = static_cast<double>(buffers_.stemFramesAvailable());
  print(line("inference: " + std::to_string(whole(ms)) + "ms, hop: " +
             std::to_string(whole(static_cast<double>(newFrames) / kSampleRate * 1000)) + "ms, buffered: " +
             std::to_string(whole(buffered / kSampleRate * 1000)) +
             "ms, underruns: " + std::to_string(buffers_.underrunCount())));
  reportUnderruns();
  // Posted even when runInference() gave up early, so each true is followed by a false; the time
  // reported then covers the failed attempt.
  publish([this, ms] {
    if (callbacks_.processingChanged) callbacks_.processingChanged(false);
    if (callbacks_.runFinished) callbacks_.runFinished(ms);
  });
}

void LiveSeparator::runInference(LoopState& state, std::span<const float> left, std::span<const float> right,
                                 std::int64_t windowEnd, std::int64_t newFrames) {
  if (!ortSession_) return;
  std::vector<float> input(2 * kModelFrames);
  StemBlockWriter::prepareModelInput(left, right, input);

  const auto& outputs = ortSession_->outputNames();
  if (std::find(outputs.begin(), outputs.end(), "stems") == outputs.end()) {
    log_.error("No 'stems' output");
    return;
  }
  auto failed = [this](const ort::Error& error) { log_.error("Inference failed: %s", error.message.c_str()); };
  auto memory = ort::MemoryInfo::cpu(ortEnv_->api());
  if (!memory) return failed(memory.error());
  // One batch, two channels, kModelFrames each: the 2 * kModelFrames floats of input.
  const std::array<std::int64_t, 3> shape = {1, 2, kModelFrames};
  auto value = ort::Value::floatTensorOver(*memory, input, shape);
  if (!value) return failed(value.error());
  const std::array<const char*, 1> inputNames = {"audio"};
  const std::array<const ort::Value*, 1> inputs = {&*value};
  const std::array<const char*, 1> outputNames = {"stems"};
  auto result = ortSession_->run(inputNames, inputs, outputNames);
  if (!result) return failed(result.error());
  auto data = result->front().floatData();
  if (!data) return failed(data.error());
  // Needed before first(), which is undefined for a count beyond the span's size. Surplus floats
  // are ignored.
  if (data->size() < kOutputFloats) {
    log_.error("Output data too small");
    return;
  }
  writeBlock(state, data->first(kOutputFloats), windowEnd, std::min(newFrames, kWindowFrames));
}

void LiveSeparator::writeBlock(LoopState& state, std::span<const float> stems, std::int64_t windowEnd,
                               std::int64_t written) {
  std::lock_guard lock(loopMutex_);
  // A switch-on during the run reset the heads: this window is stale.
  if (generation_.load() != state.generation) return;
  // A skipped block is not retried: lastSnapshotWritePos has already moved to this window's end,
  // so the next run counts only later frames as new.
  if (!writer_.write(buffers_, stems, windowEnd, written)) print(line("ring buffer full, skipping write"));
}

// Called in each pause, after each run and when the loop ends, which keeps console output on the
// inference queue.
void LiveSeparator::reportUnderruns() {
  audio::LiveStemBuffers::UnderrunReport report;
  if (!buffers_.takeUnderrunReport(report)) return;
  print(line("UNDERRUN #" + std::to_string(report.count) + ", avail=" + std::to_string(report.available) +
             ", need=" + std::to_string(report.needed)));
}

}  // namespace pelorin::stems
