#include "TapClock.h"

#include <cmath>
#include <cstdlib>

namespace pelorin::recording {

namespace {
constexpr std::int64_t kSecondNanos = 1'000'000'000;
// A host stamp within this of where the sound so far puts its block is
// taken for wake-up jitter.
constexpr std::int64_t kJitterNanos = 4'000'000;
// A block whose host stamp strays further than this from where the device's
// clock puts it is placed by its stamp (the device restarted, or its clock
// drifted from the host's).
constexpr std::int64_t kResyncNanos = 30'000'000;
}  // namespace

std::int64_t TapClock::next() const { return anchor_ + anchorFrames_ * kSecondNanos / rate_; }

std::optional<std::int64_t> TapClock::end() const {
  if (!started_) return std::nullopt;
  return next();
}

void TapClock::continueAt(std::int64_t at, std::size_t frames) {
  if (!started_ || at != next()) {
    anchor_ = at;
    anchorFrames_ = 0;
    started_ = true;
  }
  anchorFrames_ += std::int64_t(frames);
}

std::int64_t TapClock::afterNewBlock(const RecordingTap::RenderStamp& stamp) {
  const std::int64_t stamped = stamp.hostNanos;
  const double span = stamp.sampleTime - lastSampleTime_;
  const auto byStamp = [&] { return started_ && std::llabs(stamped - next()) <= kJitterNanos ? next() : stamped; };
  std::int64_t at;
  if (!started_ || byHostStamp_) {
    at = byStamp();  // nothing to measure the device's clock from
  } else if (deviceSpan_ > 0 && std::abs(span - deviceSpan_) <= 0.5) {
    at = next();  // the device's next period
  } else if (deviceSpan_ > 0 && span > 1.5 * deviceSpan_ && lastBlockFrames_ > 0) {
    // Periods the device played without the renderer: a gap of their length.
    const double skipped = (span - deviceSpan_) / deviceSpan_ * double(lastBlockFrames_);
    at = next() + std::int64_t(std::llround(skipped * double(kSecondNanos) / rate_));
  } else {
    // The device's period is not known yet (or changed), or its clock cannot
    // be read: the host stamp, less its jitter; the period is learnt.
    at = byStamp();
    deviceSpan_ = span > 0 ? span : 0;
  }
  if (std::llabs(stamped - at) > kResyncNanos) at = stamped;
  byHostStamp_ = false;
  lastSampleTime_ = stamp.sampleTime;
  lastBlockFrames_ = 0;
  return at;
}

std::int64_t TapClock::place(const RecordingTap::RenderStamp& stamp, std::size_t intoBlock, std::size_t frames,
                             std::int64_t now) {
  std::int64_t at;
  if (stamp.hostNanos == 0) {
    at = started_ ? next() : now;  // no stamp: the sound follows on
  } else if (intoBlock > 0 && started_) {
    at = next();  // the rest of a block begun
  } else {
    at = afterNewBlock(stamp);
    if (intoBlock > 0) at += std::int64_t(intoBlock) * kSecondNanos / rate_;
  }
  continueAt(at, frames);
  lastBlockFrames_ += frames;
  return at;
}

void TapClock::fillSilence(std::int64_t at, std::size_t frames) {
  continueAt(started_ ? next() : at, frames);
  byHostStamp_ = true;
}

}  // namespace pelorin::recording
