#include "TapAudioSource.h"

#include <chrono>

#include "TapClock.h"

namespace pelorin::recording {

namespace {
constexpr int kDefaultRate = 48000;
constexpr std::int64_t kNanos = 1'000'000'000;
// Nothing fed the tap for this long: silence fills in up to now.
constexpr std::int64_t kSilenceAfterNanos = 50'000'000;
}  // namespace

void TapAudioSource::start(Sink sink) {
  stop();
  int rate = options_.sampleRate ? options_.sampleRate() : kDefaultRate;
  if (rate <= 0) rate = kDefaultRate;
  tap_.prepare(rate);  // here, before the tap is armed, never on the render thread
  // Armed before the reading thread first runs, which a busy machine may
  // put off: what the engine hands over from now on waits in the tap.
  tap_.setArmed(true);
  const std::int64_t startedAt = capture::hostTimeNanosNow();
  running_ = true;
  thread_ = std::thread([this, sink = std::move(sink), rate, startedAt] { run(sink, rate, startedAt); });
  if (options_.onActive) options_.onActive(true);
}

void TapAudioSource::stop() {
  const bool wasRunning = running_.exchange(false);
  if (thread_.joinable()) thread_.join();
  if (wasRunning && options_.onActive) options_.onActive(false);
}

// This thread is the tap's only reader while it runs.
void TapAudioSource::run(Sink sink, int rate, std::int64_t start) {
  TapClock clock(rate);
  std::vector<float> scratch(std::size_t(rate) * RecordingTap::kChannels);
  // Sound that follows on without a break goes out as one buffer.
  capture::AudioBuffer pending;
  std::int64_t pendingEnd = 0;
  const auto flush = [&] {
    if (pending.samples.empty()) return;
    sink(std::move(pending));
    pending = {};
  };
  const auto add = [&](std::int64_t at, const float* samples, std::size_t frames) {
    if (!pending.samples.empty() && at != pendingEnd) flush();
    if (pending.samples.empty()) {
      pending.hostTimeNanos = at;
      pending.sampleRate = rate;
      pending.channels = 2;
    }
    pending.samples.insert(pending.samples.end(), samples, samples + frames * 2);
    pendingEnd = *clock.end();
  };
  auto next = std::chrono::steady_clock::now();
  while (running_) {
    next += std::chrono::milliseconds(10);
    std::this_thread::sleep_until(next);
    const std::int64_t now = capture::hostTimeNanosNow();
    const std::int64_t toHost = options_.renderClockNow ? now - options_.renderClockNow() : 0;
    RecordingTap::RenderStamp stamp;
    std::size_t intoBlock = 0;
    bool any = false;
    while (const std::size_t frames = tap_.popBlock(scratch.data(), scratch.size() / 2, stamp, intoBlock)) {
      any = true;
      if (stamp.hostNanos != 0) stamp.hostNanos += toHost;
      add(clock.place(stamp, intoBlock, frames, now), scratch.data(), frames);
    }
    // Nothing is feeding the tap (the engine stopped, no device): silence,
    // so the track runs on with the picture.
    const std::int64_t soundEnd = clock.end().value_or(start);
    if (!any && now - soundEnd > kSilenceAfterNanos) {
      const std::size_t frames = std::min<std::size_t>(std::size_t((now - soundEnd) * rate / kNanos), scratch.size() / 2);
      std::fill(scratch.begin(), scratch.begin() + long(frames) * 2, 0.0f);
      clock.fillSilence(soundEnd, frames);
      add(soundEnd, scratch.data(), frames);
    }
    flush();
  }
  tap_.setArmed(false);
}

}  // namespace pelorin::recording
