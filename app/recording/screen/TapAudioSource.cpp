#include "TapAudioSource.h"

#include <chrono>

namespace pelorin::recording {

namespace {
constexpr int kDefaultRate = 48000;
constexpr std::int64_t kNanos = 1'000'000'000;
}  // namespace

void TapAudioSource::start(Sink sink) {
  stop();
  int rate = options_.sampleRate ? options_.sampleRate() : kDefaultRate;
  if (rate <= 0) rate = kDefaultRate;
  tap_.prepare(rate);  // here, before the tap is armed, never on the render thread
  running_ = true;
  thread_ = std::thread([this, sink = std::move(sink), rate] { run(sink, rate); });
  if (options_.onActive) options_.onActive(true);
}

void TapAudioSource::stop() {
  const bool wasRunning = running_.exchange(false);
  if (thread_.joinable()) thread_.join();
  if (wasRunning && options_.onActive) options_.onActive(false);
}

void TapAudioSource::run(Sink sink, int rate) {
  tap_.setArmed(true);  // this thread is the tap's only reader while it runs
  const std::int64_t start = capture::hostTimeNanosNow();
  std::int64_t delivered = 0;  // frames since start
  std::vector<float> scratch(std::size_t(rate) * RecordingTap::kChannels);
  auto next = std::chrono::steady_clock::now();
  while (running_) {
    next += std::chrono::milliseconds(10);
    std::this_thread::sleep_until(next);
    const std::int64_t due = (capture::hostTimeNanosNow() - start) * rate / kNanos;
    std::size_t frames = tap_.pop(scratch.data(), scratch.size() / 2);
    // Behind by more than 50 ms: nothing is feeding the tap; fill with silence.
    if (delivered + std::int64_t(frames) < due - rate / 20) {
      const std::size_t missing = std::min<std::size_t>(std::size_t(due - delivered), scratch.size() / 2);
      std::fill(scratch.begin() + long(frames) * 2, scratch.begin() + long(missing) * 2, 0.0f);
      frames = missing;
    }
    if (frames == 0) continue;
    capture::AudioBuffer buffer;
    buffer.hostTimeNanos = start + delivered * kNanos / rate;
    buffer.sampleRate = rate;
    buffer.channels = 2;
    buffer.samples.assign(scratch.begin(), scratch.begin() + long(frames) * 2);
    delivered += std::int64_t(frames);
    sink(std::move(buffer));
  }
  tap_.setArmed(false);
}

}  // namespace pelorin::recording
