#include "TapAudioSource.h"

#include <chrono>

namespace pelorin::recording {

namespace {
constexpr int kRate = 48000;
constexpr std::int64_t kNanos = 1'000'000'000;
}  // namespace

void TapAudioSource::start(Sink sink) {
  stop();
  running_ = true;
  thread_ = std::thread([this, sink = std::move(sink)] { run(sink); });
}

void TapAudioSource::stop() {
  running_ = false;
  if (thread_.joinable()) thread_.join();
}

void TapAudioSource::run(Sink sink) {
  tap_.clear();  // this thread is the tap's only reader while it runs
  tap_.setArmed(true);
  const std::int64_t start = capture::hostTimeNanosNow();
  std::int64_t delivered = 0;  // frames since start
  std::vector<float> scratch(std::size_t(kRate) * RecordingTap::kChannels);
  auto next = std::chrono::steady_clock::now();
  while (running_) {
    next += std::chrono::milliseconds(10);
    std::this_thread::sleep_until(next);
    const std::int64_t due = (capture::hostTimeNanosNow() - start) * kRate / kNanos;
    std::size_t frames = tap_.pop(scratch.data(), scratch.size() / 2);
    // Behind by more than 50 ms: the engine is not rendering; fill with silence.
    if (delivered + std::int64_t(frames) < due - kRate / 20) {
      const std::size_t missing = std::min<std::size_t>(std::size_t(due - delivered), scratch.size() / 2);
      std::fill(scratch.begin() + long(frames) * 2, scratch.begin() + long(missing) * 2, 0.0f);
      frames = missing;
    }
    if (frames == 0) continue;
    capture::AudioBuffer buffer;
    buffer.hostTimeNanos = start + delivered * kNanos / kRate;
    buffer.sampleRate = kRate;
    buffer.channels = 2;
    buffer.samples.assign(scratch.begin(), scratch.begin() + long(frames) * 2);
    delivered += std::int64_t(frames);
    sink(std::move(buffer));
  }
  tap_.setArmed(false);
}

}  // namespace pelorin::recording
